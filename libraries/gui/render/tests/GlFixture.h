#pragma once

// A current GL context on an offscreen surface and a framebuffer object to draw into.
// QOV_TEST_GLES=1 asks for an OpenGL ES 2 context (run with MESA_GLES_VERSION_OVERRIDE=2.0).

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace qov::test {

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSurfaceFormat format;
        if (gles()) {
            format.setRenderableType(QSurfaceFormat::OpenGLES);
            format.setVersion(2, 0);
        }
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(format);
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        ASSERT_TRUE(context_->create()) << "no GL context";
        ASSERT_TRUE(context_->makeCurrent(surface_.get()));
        if (gles()) {
            ASSERT_TRUE(context_->isOpenGLES());
            ASSERT_EQ(context_->format().majorVersion(), 2);
        }
        gl = context_->functions();
    }

    void TearDown() override {
        if (context_) {
            context_->makeCurrent(surface_.get());
            fbo_.reset();
            cleanUp();
            context_->doneCurrent();
        }
    }

    /// Objects holding GL resources are destroyed here, with the context current.
    virtual void cleanUp() {}

public:
    static bool gles() {
        const char* v = std::getenv("QOV_TEST_GLES");
        return v && *v == '1';
    }

protected:
    /// Binds a fresh w x h target with the viewport on it, cleared to opaque black.
    void bindTarget(int w, int h) {
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h);
        fbo_->bind();
        gl->glViewport(0, 0, w, h);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }

    /// The target's pixels, top row first.
    QImage readTarget() { return fbo_->toImage().convertToFormat(QImage::Format_RGBA8888); }

    QOpenGLContext* context() { return context_.get(); }
    QOpenGLFramebufferObject* target() { return fbo_.get(); }

    QOpenGLFunctions* gl = nullptr;

private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace qov::test
