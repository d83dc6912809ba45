/*
 * Checks how an OpenGL framebuffer is read back into a QImage under each flip code. The fixture
 * paints an asymmetric pattern into a 4 x 3 framebuffer, and the test looks up its colours in the
 * image that comes back. It needs a current GL context, which in turn needs the QGuiApplication
 * that main creates before running the tests.
 */
#include "gui/imageutilities/Framebuffer.h"
#include "core/testsupport/Required.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <memory>

namespace qov::imageutilities {
namespace {

class FboToImage : public ::testing::Test {
protected:
    void SetUp() override {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) {
            QOV_SKIP_UNLESS_REQUIRED("No GL context on this display");
        }
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(4, 3);
        ASSERT_TRUE(framebuffer->bind());
        // Blue everywhere, red along GL row 0 (the bottom), green at its left end.
        QOpenGLFunctions* gl = context.functions();
        gl->glClearColor(0, 0, 1, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // The scissor box limits glClear, so each later clear repaints only part of the one
        // before: first 4 x 1 pixels, then 1 x 1. It is switched off again so that it can't clip
        // later drawing.
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, 4, 1);
        gl->glClearColor(1, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glScissor(0, 0, 1, 1);
        gl->glClearColor(0, 1, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
        framebuffer->release();
    }

    void TearDown() override {
        // The framebuffer frees GL objects, so it has to go while the context is still current. It
        // is null if SetUp ended early, and the reset then does nothing.
        framebuffer.reset();
        context.doneCurrent();
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
};

TEST_F(FboToImage, FlipCodeChoosesTheRowOrderAndMirror) {
    const QRgb green = qRgba(0, 255, 0, 255);
    const QRgb red = qRgba(255, 0, 0, 255);
    const QRgb blue = qRgba(0, 0, 255, 255);
    struct Case {
        int flip;
        QPoint green;
        int redRow;
    };
    // 2 keeps GL order (bottom row first), 0 is upright, bit 0 mirrors left-right.
    const Case cases[] = {{2, {0, 0}, 0}, {0, {0, 2}, 2}, {1, {3, 2}, 2}, {3, {3, 0}, 0}};
    // Image rows count from the top, so in an upright image of three rows GL row 0 is row 2. Code
    // 1 also mirrors it, which moves green from (0, 2) to (3, 2).
    for (const Case& expected : cases) {
        const QImage image = fboToImage(framebuffer.get(), expected.flip);
        ASSERT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(image.pixel(expected.green), green) << expected.flip;
        // Green and red share a row, so red is looked up at the end opposite green.
        const int otherEnd = expected.green.x() == 0 ? 3 : 0;
        EXPECT_EQ(image.pixel(otherEnd, expected.redRow), red) << expected.flip;
        // Row 1 is the middle row and stays blue under each flip.
        EXPECT_EQ(image.pixel(1, 1), blue) << expected.flip;
    }
    EXPECT_TRUE(fboToImage(nullptr, 0).isNull());
}

} // namespace
} // namespace qov::imageutilities

int main(int argc, char** argv) {
    // Without a display there is no GL context to test: the tests skip.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the QGuiApplication is constructed, which is when Qt loads its
        // platform plugin. A platform chosen by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
