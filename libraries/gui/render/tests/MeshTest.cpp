/*
 * Checks how a scan's geometry becomes a vertex strip, and how a drawable pairs incoming frames
 * with the right strip and texture. The mesh tests build from a probe, an info map, a stream id
 * and a target size, then read back the column count and raw vertices. The drawable test runs
 * layout and update in turn, because a laid-out mesh becomes current only once a frame with its
 * description arrives. The texture test works on a bare QOpenGLTexture in the fixture's GL
 * context.
 */
#include "core/testsupport/ErrorOf.h"
#include "gui/render/Drawable.h"
#include "gui/render/ScanMesh.h"
#include "gui/render/Texture.h"
#include "gui/render/tests/Fixtures.h"
#include "gui/render/tests/GlFixture.h"

#include <QOpenGLTexture>

namespace qov {
namespace {

class MeshTest : public test::GlTest {
protected:
    // Drops both objects here and not in the member destructors, which run later. The drawable
    // holds a GL texture, and destroying one needs a current context.
    void cleanUp() override {
        mesh.reset();
        drawable.reset();
    }
    std::unique_ptr<ScanMesh> mesh = std::make_unique<ScanMesh>();
    std::unique_ptr<Merge::Drawable> drawable = std::make_unique<Merge::Drawable>();
};

TEST_F(MeshTest, UnsteeredLinearStreamNeedsTwoColumns) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    mesh->build(test::linearProbe(), map, 1, QSizeF(400, 600));
    EXPECT_EQ(mesh->columnCount(), 2);
    // Each column is two vertices, deep then shallow, of four floats x, y, s, t. Two columns
    // therefore give 2 * 2 * 4 = 16 floats, and the second column starts at index 8.
    ASSERT_EQ(mesh->vertices().size(), 16u);
    const auto& v = mesh->vertices();
    // Deep end first, texture s 1 at the deep end and 0 at the shallow end; t 0 then 1.
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[6], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[11], 1.0f);
    // The region fills the height: the shallow end at y 0, the deep end at 600.
    EXPECT_NEAR(v[5], 0.0, 1e-3);
    EXPECT_NEAR(v[1], 600.0, 1e-3);
    // ... and is centred across the width.
    EXPECT_NEAR(v[0] + v[8], 400.0, 1e-2);
}

TEST_F(MeshTest, CurvedStreamGetsTwoColumnsPerPixelUpToTheLimit) {
    const auto map = InfoMap::make({{1, test::bInfo()}});
    mesh->build(test::curvedProbe(), map, 1, QSizeF(600, 600));
    EXPECT_EQ(mesh->columnCount(), ScanMesh::maxColumns);
    // At eight floats a column this also pins the limit itself to 1024 columns.
    EXPECT_EQ(mesh->vertices().size(), 1024u * 8u);
    mesh->build(test::curvedProbe(), map, 1, QSizeF(100, 100));
    // The region is wider than deep here: two columns per pixel of its width.
    const double width = mesh->vertices()[mesh->vertices().size() - 8] - mesh->vertices()[0];
    // The width is the x of the last column's deep vertex, eight floats from the end, less that of
    // the first. The tolerance of 2 leaves room for rounding to whole columns.
    EXPECT_NEAR(mesh->columnCount(), 2.0 * std::abs(width), 2.0);
    EXPECT_LT(mesh->columnCount(), ScanMesh::maxColumns);

    // A linear stream steered all at one angle is a parallelogram: two columns; with
    // angles that vary over the lines it needs many.
    const auto steered = InfoMap::make({{1, test::bInfo(1300, 10.0)}});
    mesh->build(test::linearProbe(), steered, 1, QSizeF(100, 100));
    EXPECT_EQ(mesh->columnCount(), 2);
    ImageInfo fan = test::bInfo();
    // The angles run from -30 to 30 across the lines, so the outline is no longer a parallelogram
    // that two columns could describe.
    fan.lines = {{60.0, 60.0, -30.0}, {67.0, 67.0, 30.0}};
    mesh->build(test::linearProbe(), InfoMap::make({{1, fan}}), 1, QSizeF(100, 100));
    EXPECT_GT(mesh->columnCount(), 2);
}

TEST_F(MeshTest, BuildRefusesEmptyOrCompressedImages) {
    ImageInfo jpeg = test::bInfo();
    jpeg.compression = CompressionType::jpeg;
    ImageInfo empty = test::bInfo(0);
    // One sample or one line is refused as well as none, since a strip needs two distinct ends in
    // both directions.
    ImageInfo oneSample = test::bInfo(1);
    ImageInfo oneLine = test::bInfo();
    oneLine.size.numberOfLines = 1;
    const struct {
        ImageInfo info;
        const char* error;
    } cases[] = {{jpeg, "Attempt to scan convert jpeg compressed image"},
                 {empty, "Invalid image size (0 x 128 x 1)"},
                 {oneSample, "Invalid image size (1 x 128 x 1)"},
                 {oneLine, "Invalid image size (1300 x 1 x 1)"}};
    for (const auto& c : cases) {
        const auto map = InfoMap::make({{1, c.info}});
        EXPECT_EQ(test::errorOf([&] { mesh->build(test::linearProbe(), map, 1, QSizeF(10, 10)); }),
                  c.error);
        // The map is kept although the build threw, so after a failure the mesh reports the map it
        // was last given and not the one before.
        EXPECT_EQ(mesh->infoMap(), map);
    }
}

TEST_F(MeshTest, MatchesComparesGeometryOnly) {
    ImageInfo a = test::bInfo();
    ImageInfo b = a;
    // Colour map, compound settings and even the stream id differ between the two maps, and none
    // of them moves a vertex.
    b.map = MapSettings{"vel/6.png", true, 0.3, 9};
    b.compound = CompoundSettings{};
    const auto mapA = InfoMap::make({{1, a}});
    const auto mapB = InfoMap::make({{2, b}});
    // A mesh that was never built matches nothing yet.
    EXPECT_FALSE(mesh->matches(mapA, 1));
    mesh->build(test::linearProbe(), mapA, 1, QSizeF(100, 100));
    EXPECT_TRUE(mesh->matches(mapA, 1));
    EXPECT_TRUE(mesh->matches(mapB, 2));
    // Each variant changes one property that shapes the region: depth in samples, region of
    // interest, one line's angle, or sound speed.
    ImageInfo deeper = a;
    deeper.size.samplesPerLine = 1400;
    ImageInfo roi = a;
    roi.roi = prescan::ROI{0, 127, 0, 1000};
    ImageInfo steered = a;
    steered.lines.back().angle = 1.0;
    ImageInfo slower = a;
    slower.vsound = 1500.0;
    for (const ImageInfo& other : {deeper, roi, steered, slower}) {
        EXPECT_FALSE(mesh->matches(InfoMap::make({{1, other}}), 1));
    }
    // An id absent from the map throws; it is not reported as a mere mismatch.
    EXPECT_THROW(mesh->matches(mapA, 7), std::out_of_range);
}

TEST_F(MeshTest, FramesKeepTheirGeometryUntilTheNewDescriptionArrives) {
    const Probe probe = test::linearProbe();
    const auto oldMap = InfoMap::make({{1, test::bInfo(1300)}});
    const auto newMap = InfoMap::make({{1, test::bInfo(900)}});
    const auto thirdMap = InfoMap::make({{1, test::bInfo(500)}});
    // Fills the whole buffer with the image's first byte, so pixels()[0] tells which frame was
    // packed last.
    const auto pack = [](std::vector<std::uint8_t>& pixels, const Image& image) {
        pixels.assign(image.size() * 4, image.data()[0]);
    };
    drawable->layout(probe, oldMap, 1, QSizeF(100, 100));
    drawable->update(test::uniformImage(oldMap, 1, 1), pack, context());
    EXPECT_EQ(drawable->currentMesh().infoMap(), oldMap);
    EXPECT_EQ(drawable->texture().width(), 1300);

    drawable->layout(probe, newMap, 1, QSizeF(100, 100));
    EXPECT_EQ(drawable->nextMesh().infoMap(), newMap);
    // The new layout is only pending here. A late frame with the old description is still packed
    // and drawn on the old mesh.
    drawable->update(test::uniformImage(oldMap, 1, 2), pack, context());
    EXPECT_EQ(drawable->currentMesh().infoMap(), oldMap);
    EXPECT_EQ(drawable->pixels()[0], 2);

    // The first frame that fits the pending mesh makes it current, and the texture follows to 900
    // samples a line.
    drawable->update(test::uniformImage(newMap, 1, 3), pack, context());
    EXPECT_EQ(drawable->currentMesh().infoMap(), newMap);
    EXPECT_EQ(drawable->texture().width(), 900);
    EXPECT_EQ(drawable->pixels()[0], 3);

    // No layout was made for this description, so the frame is dropped: mesh and pixels stay as
    // frame 3 left them.
    drawable->update(test::uniformImage(thirdMap, 1, 4), pack, context());
    EXPECT_EQ(drawable->currentMesh().infoMap(), newMap);
    EXPECT_EQ(drawable->pixels()[0], 3);
}

TEST_F(MeshTest, TextureIsReallocatedOnlyForANewSize) {
    QOpenGLTexture texture(QOpenGLTexture::Target2D);
    ensureTexture(context(), texture, 64, 32);
    const GLuint id = texture.textureId();
    EXPECT_EQ(texture.format(), gles() ? QOpenGLTexture::RGBAFormat : QOpenGLTexture::RGBA8_UNorm);
    ensureTexture(context(), texture, 64, 32);
    EXPECT_EQ(texture.textureId(), id);
    // One more row forces new storage. The height is the proof, because GL may hand out a deleted
    // texture name again.
    ensureTexture(context(), texture, 64, 33);
    EXPECT_EQ(texture.height(), 33);
    EXPECT_TRUE(texture.isCreated());
}

} // namespace
} // namespace qov
