/*
 * Checks Merge by drawing into an offscreen framebuffer and comparing single pixels, and by
 * inspecting the streams and programs it keeps. A typical test lays out a map of stream
 * descriptions, passes images through render() and reads the target back. Layout has to come
 * first, since it creates the streams that images are uploaded to. Expected positions follow from
 * the fixture geometry scaled to the square target.
 */
#include "gui/render/Merge.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Streams.h"
#include "gui/render/tests/Fixtures.h"
#include "gui/render/tests/GlFixture.h"

#include <QOpenGLShaderProgram>

#include <cstdlib>

namespace qov {
namespace {

constexpr int side = 200;

// Holds one Merge per test and wraps the sequence of layout, update, draw and read back. State
// that Merge keeps from one render() call carries over into the next within the same test.
class MergeTest : public test::GlTest {
protected:
    // Merge owns GL objects, so it goes while TearDown still has the context current.
    void cleanUp() override { merge.reset(); }

    void layout(const std::shared_ptr<const InfoMap>& map,
                const Probe& probe = test::linearProbe()) {
        merge->layout(probe, map, render::loadColourMap, QSizeF(side, side), true, 1.0);
    }

    QImage render(const std::vector<Image>& images) {
        // Each call draws into a fresh black target, so a pixel left untouched reads as grey(0).
        bindTarget(side, side);
        for (const Image& image : images) {
            merge->update(image, context());
        }
        merge->draw(context(), false);
        return readTarget();
    }

    // Constructed with the fixture, before SetUp creates a context, so the constructor of Merge
    // must do without GL.
    std::unique_ptr<Merge> merge = std::make_unique<Merge>();
};

::testing::AssertionResult near(const QImage& image, int x, int y, QRgb expected,
                                int tolerance = 4) {
    const QRgb actual = image.pixel(x, y);
    // The largest difference of the three colour channels decides; alpha is not compared.
    const int d = std::max({std::abs(qRed(actual) - qRed(expected)),
                            std::abs(qGreen(actual) - qGreen(expected)),
                            std::abs(qBlue(actual) - qBlue(expected))});
    if (d <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << qRed(actual) << "," << qGreen(actual) << ","
           << qBlue(actual) << ", expected " << qRed(expected) << "," << qGreen(expected) << ","
           << qBlue(expected);
}

QRgb grey(int v) {
    return qRgb(v, v, v);
}

TEST_F(MergeTest, LinearFrameFillsTheHeightCentredAcross) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    layout(map);
    // Samples brighten with depth: the picture brightens from top to bottom.
    const QImage out = render({test::makeImage(map, 1, [](std::uint32_t, std::uint32_t s) {
        // Maps samples 0 to 1299 onto the full range 0 to 255.
        return static_cast<std::uint8_t>(s * 255 / 1299);
    })});
    for (int y : {20, 100, 180}) {
        // Evaluates the ramp at the centre of the pixel row: y = 100 gives 201 * 255 / 400 = 128.
        EXPECT_TRUE(near(out, 100, y, grey((2 * y + 1) * 255 / (2 * side)), 6));
    }
    // 38.1 mm wide and 50 mm deep: about 152 of 200 columns, centred.
    EXPECT_TRUE(near(out, 5, 100, grey(0)));
    // The frame covers roughly columns 24 to 176, so 5 and 194 lie outside it while 30 and 170 lie
    // just inside.
    EXPECT_TRUE(near(out, 194, 100, grey(0)));
    EXPECT_TRUE(near(out, 30, 100, grey(127), 6));
    EXPECT_TRUE(near(out, 170, 100, grey(127), 6));
}

TEST_F(MergeTest, CurvedFrameIsASector) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    layout(map, test::curvedProbe());
    const QImage out = render({test::uniformImage(map, 1, 200)});
    // More than two columns means that the mesh follows the arc instead of being one flat quad.
    EXPECT_GT(merge->bStreams().at(1)->drawable.currentMesh().columnCount(), 2);
    EXPECT_TRUE(near(out, 100, 150, grey(200)));
    EXPECT_TRUE(near(out, 100, 1, grey(0))); // above the arc's middle
    EXPECT_TRUE(near(out, 2, 2, grey(0)));   // beside the sector
    EXPECT_TRUE(near(out, 2, 197, grey(0)));
}

TEST_F(MergeTest, ColourIsBlendedOverB) {
    const auto map = InfoMap::make({{1, test::bInfo()}, {2, test::colourInfo("vel/6.png")}});
    layout(map);
    // A single B stream needs no compounding, so neither a program nor a framebuffer is made for
    // it.
    EXPECT_FALSE(merge->compound().program());
    EXPECT_FALSE(merge->bStreams().at(1)->framebuffer);
    // Fast flow on the left lines (yellow), zero flow on the right ones (hidden).
    const QImage out = render({test::uniformImage(map, 1, 100),
                               test::makeImage(map, 2, [](std::uint32_t line, std::uint32_t) {
                                   return static_cast<std::uint8_t>(line < 64 ? 255 : 127);
                               })});
    EXPECT_TRUE(near(out, 60, 100, qRgb(255, 255, 0)));
    EXPECT_TRUE(near(out, 140, 100, grey(100)));
}

// Provides a map with three B streams, which is what makes layout set up compounding.
class CompoundTest : public MergeTest {
protected:
    // Three B streams steered -10, 0 and 10 degrees; the middle one is the centre.
    std::shared_ptr<const InfoMap> map = InfoMap::make(
        {{1, test::bInfo(1300, -10.0)}, {2, test::bInfo(1300, 0.0)}, {3, test::bInfo(1300, 10.0)}});
};

TEST_F(CompoundTest, EveryBStreamGetsAFramebufferAndTheCentreComesFirst) {
    layout(map);
    EXPECT_EQ(merge->centreStream(), 2u);
    ASSERT_EQ(merge->bStreams().size(), 3u);
    for (const auto& [stream, b] : merge->bStreams()) {
        ASSERT_TRUE(b->framebuffer) << stream;
        EXPECT_EQ(b->framebuffer->size(), QSize(side, side));
        // The centre frame defines the outline of the picture and keeps its full alpha; just the
        // steered frames get a taper.
        EXPECT_EQ(b->taper.empty(), stream == 2u);
    }
    ASSERT_TRUE(merge->compound().program());
    EXPECT_TRUE(merge->compound().program()->isLinked());
    EXPECT_EQ(merge->compound().textureCount(), 3u);

    // Where texid0 is empty nothing is drawn: only the centre frame makes the picture.
    const QImage steeredOnly = render({test::uniformImage(map, 3, 200)});
    EXPECT_TRUE(near(steeredOnly, 100, 100, grey(0)));
    const QImage centreOnly = render({test::uniformImage(map, 2, 200)});
    // Only a lower bound is checked, because the merged grey value depends on the compound
    // settings.
    EXPECT_GT(qRed(centreOnly.pixel(100, 100)), 150);
}

TEST_F(CompoundTest, SingleStreamModeDrawsTheLastBImage) {
    layout(map);
    merge->setSingleStream(true);
    // The streams arrive in the order 1, 3, 2, so the picture follows the order of arrival and not
    // the stream number.
    const QImage out = render({test::uniformImage(map, 1, 50), test::uniformImage(map, 3, 200),
                               test::uniformImage(map, 2, 100)});
    EXPECT_EQ(merge->lastBStream(), 2u);
    EXPECT_TRUE(near(out, 100, 100, grey(100)));
    // Stream 2 was also the centre; a new image for stream 3 shows that the latest one is drawn,
    // centre or not.
    const QImage last = render({test::uniformImage(map, 3, 200)});
    EXPECT_TRUE(near(last, 100, 100, grey(200)));
}

TEST_F(CompoundTest, IdenticalLayoutKeepsEverything) {
    layout(map);
    // Addresses and buffer ids are recorded so that reuse can be told apart from replacement by
    // equal objects.
    std::map<std::uint32_t, const void*> streams;
    std::map<std::uint32_t, const void*> fbos;
    std::map<std::uint32_t, unsigned int> buffers;
    for (const auto& [s, b] : merge->bStreams()) {
        streams[s] = b.get();
        fbos[s] = b->framebuffer.get();
        buffers[s] = b->drawable.nextMesh().bufferId();
    }
    const void* program = merge->compound().program();
    const void* imageProgram = merge->imageProgram();
    // The copy has equal content at another address, so layout must compare the descriptions and
    // not the pointers.
    layout(InfoMap::make(InfoMap::Base(*map)));
    for (const auto& [s, b] : merge->bStreams()) {
        EXPECT_EQ(streams[s], b.get());
        EXPECT_EQ(fbos[s], b->framebuffer.get());
        EXPECT_EQ(buffers[s], b->drawable.nextMesh().bufferId());
        // Two meshes without a buffer would also compare equal, so the id has to be a real one.
        EXPECT_NE(buffers[s], 0u);
    }
    EXPECT_EQ(program, merge->compound().program());
    EXPECT_EQ(imageProgram, merge->imageProgram());
}

TEST_F(MergeTest, GreyTableAndClearedTexturesReachThePicture) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    layout(map);
    render::GreyTable table = render::identityRamp();
    table[100] = 30;
    // Changes the palette without a new layout; value 100 must now come out as 30 in the palette
    // and in the picture.
    merge->setGreyTable(render::loadColourMap, table);
    EXPECT_EQ(merge->bStreams().at(1)->palette()[100], render::rgba(30, 30, 30, 255));
    EXPECT_TRUE(near(render({test::uniformImage(map, 1, 100)}), 100, 100, grey(30)));

    merge->clearTextures();
    // No image is passed, so anything visible would come from a texture that outlived the
    // clearing.
    EXPECT_TRUE(near(render({}), 100, 100, grey(0)));
}

TEST_F(MergeTest, SetViewPlacesThePhysicalWindow) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    const Probe probe = test::linearProbe();
    merge->layout(probe, map, render::loadColourMap, QSizeF(side, side), false, 1.0);
    // The region from 25 mm above its top: the picture starts half way down.
    const QRectF region = scanconvert::regionOutline(probe, map->at(1), 0.0);
    // The view is as high as the region: about 50 mm over 200 rows, or 0.25 mm per pixel.
    const double pixelSize = region.height() / side;
    // The left edge is half a view width below zero, which centres the frame across. The top edge
    // lies half the region's height above it, so the frame begins at row 100.
    merge->setView(probe, QSizeF(side, side), -pixelSize * side / 2,
                   region.top() - region.height() / 2, pixelSize);
    const QImage out = render({test::uniformImage(map, 1, 200)});
    EXPECT_TRUE(near(out, 100, 50, grey(0)));
    EXPECT_TRUE(near(out, 100, 150, grey(200)));
}

TEST_F(CompoundTest, NewSizeReplacesFramebuffersAndFollowsWithTheMeshes) {
    layout(map);
    const void* before = merge->bStreams().at(1)->framebuffer.get();
    // A copy by value, because the next layout rebuilds the mesh this is compared with.
    const std::vector<float> vertices = merge->bStreams().at(1)->drawable.nextMesh().vertices();
    merge->layout(test::linearProbe(), map, render::loadColourMap, QSizeF(100, 80), true, 1.0);
    const auto& b = *merge->bStreams().at(1);
    ASSERT_TRUE(b.framebuffer);
    EXPECT_EQ(b.framebuffer->size(), QSize(100, 80));
    // The frame has to fit a target of 100 by 80 now, so the vertices must differ from those made
    // for 200 by 200.
    EXPECT_NE(b.drawable.nextMesh().vertices(), vertices);
    EXPECT_NE(before, nullptr);
    // One B stream left: compounding stops and the framebuffers go.
    merge->layout(test::linearProbe(), InfoMap::make({{2, test::bInfo()}}), render::loadColourMap,
                  QSizeF(100, 80), true, 1.0);
    EXPECT_EQ(merge->bStreams().size(), 1u);
    EXPECT_FALSE(merge->bStreams().at(2)->framebuffer);
}

TEST_F(MergeTest, NeedleFramesForceAdditiveBlend) {
    ImageInfo b = test::bInfo();
    b.compound = CompoundSettings{};
    b.compound->blend = -1.0;
    const ImageInfo needle = test::bInfo(1300, 0.0, DataType::needlePreScan);
    // The needle stream comes after the B stream and replaces its blend of -1 with 0, the value at
    // which the compound shader adds the frames instead of averaging them.
    layout(InfoMap::make({{1, b}, {2, needle}}));
    EXPECT_EQ(merge->compoundSettings().blend, 0.0);
    // A needle frame counts as a compounded stream, so one B and one needle stream make two
    // textures.
    EXPECT_EQ(merge->compound().textureCount(), 2u);
    // A later entry's compound block wins again.
    layout(InfoMap::make({{1, needle}, {2, b}}));
    EXPECT_EQ(merge->compoundSettings().blend, -1.0);
}

TEST_F(MergeTest, DrawOnlyClearsBeforeLayoutAndAfterRelease) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    bindTarget(side, side);
    // Set after bindTarget has cleared to black, so a red pixel proves that draw() itself cleared
    // the target and drew nothing on it.
    gl->glClearColor(1, 0, 0, 1);
    merge->draw(context(), false);
    EXPECT_TRUE(near(readTarget(), 100, 100, qRgb(255, 0, 0)));

    layout(map);
    render({test::uniformImage(map, 1, 200)});
    merge->release();
    EXPECT_FALSE(merge->imageProgram());
    // release() drops the GL side but keeps the stream objects, so the stream is still listed.
    EXPECT_EQ(merge->bStreams().size(), 1u);
    bindTarget(side, side);
    gl->glClearColor(1, 0, 0, 1);
    merge->draw(context(), false);
    EXPECT_TRUE(near(readTarget(), 100, 100, qRgb(255, 0, 0)));

    // The next layout and image bring everything back.
    layout(map);
    EXPECT_TRUE(near(render({test::uniformImage(map, 1, 200)}), 100, 100, grey(200)));
}

TEST_F(MergeTest, ImagesOfDroppedOrUndrawnStreamsAreIgnored) {
    ImageInfo post = test::bInfo(1300, 0.0, DataType::bPostScan);
    // Stream 5 holds post-scan data, which is not drawn even though the map describes it.
    const auto both =
        InfoMap::make({{1, test::bInfo()}, {2, test::colourInfo("vel/6.png")}, {5, post}});
    layout(both);
    EXPECT_EQ(merge->colorStreams().size(), 1u);
    const auto bOnly = InfoMap::make({{1, test::bInfo()}});
    layout(bOnly);
    EXPECT_TRUE(merge->colorStreams().empty());
    // The images of streams 2 and 5 still carry the earlier map. Both are full of 255, so either
    // would show up against the expected grey of 100.
    const QImage out = render({test::uniformImage(bOnly, 1, 100), test::uniformImage(both, 2, 255),
                               test::uniformImage(both, 5, 255)});
    EXPECT_TRUE(near(out, 100, 100, grey(100)));
}

TEST_F(MergeTest, CompoundDrawNeedsOneTexturePerSampler) {
    CompoundProgram compound;
    compound.prepare(QSizeF(10, 10), 3);
    // The program was prepared for three samplers and gets two texture ids; the count alone makes
    // the call fail.
    EXPECT_EQ(test::errorOf([&] {
                  compound.draw(context(), {1, 2}, CompoundSettings{});
              }),
              "Compound error: have 2 images and 3 textures");
    compound.release();
}

TEST_F(MergeTest, LayoutWithoutCentreFails) {
    // A map without any B stream offers no centre to choose. The 1 in the message is not a stream
    // id, as the only stream here is 2.
    const auto colourOnly = InfoMap::make({{2, test::colourInfo("vel/6.png")}});
    EXPECT_EQ(test::errorOf([&] { layout(colourOnly); }),
              "Cannot find center stream for info with: 1");
}

} // namespace
} // namespace qov
