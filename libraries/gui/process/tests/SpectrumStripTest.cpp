/*
 * Checks a strip that holds spectral lines in GL textures, called tiles, and writes as little as
 * it can. One test follows the counters for uploads, rows and textures over a series of updates.
 * The other goes through update, layout and draw, then reads the pixels back.
 */
#include "gui/process/offline/SpectrumStrip.h"
#include "gui/process/tests/Fixtures.h"
#include "gui/process/tests/GlSupport.h"

#include <QOpenGLFunctions>

namespace qov::process {
namespace {

class SpectrumStripTest : public test::StripTest {
protected:
    // The strip owns textures, so it is released through this hook and not left to the fixture's
    // destructor.
    void cleanUp() override { strip.reset(); }

    std::unique_ptr<SpectrumStrip> strip = std::make_unique<SpectrumStrip>();
    std::shared_ptr<const InfoMap> map = test::mapOf(test::pwInfo(64, 16));

    // Both ends are included: 35 to 70 gives 36 frames. The last id must not be below the first.
    std::vector<Image> frames(std::uint32_t first, std::uint32_t last,
                              const std::shared_ptr<const InfoMap>& m) {
        return test::spectralFrames(m, first, static_cast<int>(last - first + 1));
    }
    std::vector<Image> frames(std::uint32_t first, std::uint32_t last) {
        return frames(first, last, map);
    }
};

TEST_F(SpectrumStripTest, UploadsOnlyChangedRows) {
    // 16 lines per frame: 32 frames fill a tile.
    strip->update(frames(1, 40), context());
    EXPECT_EQ(strip->tileCount(), 2u);
    EXPECT_EQ(strip->uploads(), 2u);
    // 40 frames are 640 lines, more than one tile of 512. Both tiles are written in full, unused
    // rows included: 2 * 512.
    EXPECT_EQ(strip->rowsWritten(), 1024u);
    EXPECT_EQ(strip->texturesCreated(), 2u);

    strip->update(frames(1, 40), context());
    EXPECT_EQ(strip->uploads(), 2u);
    EXPECT_EQ(strip->rowsWritten(), 1024u);

    strip->update(frames(1, 44), context());
    EXPECT_EQ(strip->uploads(), 3u);
    // Four more frames fall into the second tile: one upload of 4 * 16 rows.
    EXPECT_EQ(strip->rowsWritten(), 1024u + 64u);

    // Frame 35 lies in the second tile: the first goes to the spares and comes back at the end.
    strip->update(frames(35, 70), context());
    ASSERT_EQ(strip->tileCount(), 2u);
    EXPECT_EQ(strip->texturesCreated(), 2u);
    const SpectralRuns& front = strip->tileRows(0);
    ASSERT_FALSE(front.empty());
    EXPECT_FALSE(front.front().image);
    EXPECT_EQ(front.front().lineCount, 32);
    EXPECT_EQ(front[1].image->id, 35u);

    const std::uint64_t written = strip->rowsWritten();
    strip->update(frames(35, 70, test::mapOf(test::pwInfo(32, 16))), context());
    // A map of another size cannot use the existing textures, so two new ones are made and filled.
    EXPECT_EQ(strip->texturesCreated(), 4u);
    EXPECT_EQ(strip->rowsWritten(), written + 1024u);

    strip->update({}, context());
    EXPECT_EQ(strip->tileCount(), 0u);
}

TEST_F(SpectrumStripTest, DrawsLinesLeftToRight) {
    // Ids 1 to 8 give 60 to 200, distinct greys that fit a byte.
    const auto value = [](int id) { return static_cast<std::uint8_t>(40 + 20 * id); };
    // The plus sign turns the lambda into a plain function pointer.
    const std::vector<Image> list = test::spectralFrames(map, 1, 8, +value);
    strip->update(list, context());
    const OptionalGate full = velocityRange(map->at(5), boost::none);
    ASSERT_TRUE(full);
    QOpenGLFramebufferObject target(64, 32);
    target.bind();
    context()->functions()->glViewport(0, 0, 64, 32);
    strip->layout(64, 32, *full, boost::none, 0.0, 1.0, *map);
    strip->draw(context(), false);
    const QImage image = target.toImage();
    target.release();
    // At 1 ms per pixel a frame is 16 columns wide, so 64 columns show four frames. Each is
    // sampled at its middle: 8, 24, 40 and 56.
    for (int frame = 0; frame < 4; ++frame) {
        const int v = value(frame + 1);
        EXPECT_EQ(image.pixel(frame * 16 + 8, 16), qRgb(v, v, v)) << frame;
    }
    // Scrolled by two frames (32 ms at 1 ms per pixel).
    target.bind();
    strip->layout(64, 32, *full, boost::none, 32.0, 1.0, *map);
    strip->draw(context(), false);
    const QImage scrolled = target.toImage();
    target.release();
    EXPECT_EQ(scrolled.pixel(8, 16), qRgb(value(3), value(3), value(3)));
}

} // namespace
} // namespace qov::process
