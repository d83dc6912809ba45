/*
 * Checks how 256-entry colour palettes are built and applied to grey samples. A palette comes from
 * a colour map image, read through a lookup table, or from the table alone when the map doesn't
 * fit. applyPalette then turns each sample into four bytes. The lookup table used here runs
 * backwards, so that skipping it or applying it twice shows in the result.
 */
#include "gui/imageutilities/Palette.h"

#include "core/image/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qov::imageutilities {
namespace {

std::array<std::uint8_t, 256> reversedTable() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    return table;
}

// Copies the entry byte by byte in memory order, so the expected R, G, B, A sequence is the same
// on little-endian and big-endian machines.
std::array<std::uint8_t, 4> bytesOf(std::uint32_t entry) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &entry, 4);
    return bytes;
}

TEST(Palette, EntriesAreRgbaInMemory) {
    EXPECT_EQ(bytesOf(rgbaEntry(1, 2, 3)), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    std::array<std::uint8_t, 256> ramp{};
    identityRamp(ramp.data());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ramp[static_cast<std::size_t>(i)], i);
    }
}

TEST(Palette, AMapOf256RowsGivesItsColumnThroughTheTable) {
    QImage map(3, 256, QImage::Format_RGB32);
    for (int row = 0; row < 256; ++row) {
        // Each row has its own colour: row 245 holds (245, 10, 122) and row 10 holds (10, 245, 5).
        // Column 1 is a constant grey, so reading the wrong column would show.
        map.setPixel(0, row, qRgb(row, 255 - row, row / 2));
        map.setPixel(1, row, qRgb(9, 9, 9));
    }
    const auto table = reversedTable();
    std::array<std::uint32_t, 256> palette{};
    paletteFromMap(palette.data(), map, true, table.data());
    // Entry i reads row table[i] = 255 - i.
    EXPECT_EQ(bytesOf(palette[10]), (std::array<std::uint8_t, 4>{245, 10, 122, 255}));
    paletteFromMap(palette.data(), map, false, table.data());
    // Entry i reads row 255 - table[i] = i.
    EXPECT_EQ(bytesOf(palette[10]), (std::array<std::uint8_t, 4>{10, 245, 5, 255}));
}

TEST(Palette, AnyOtherMapGivesTheGreysOfTheTable) {
    // One row short of 256 and filled with red. No red may reach the palette, and a null image
    // must give the same greys.
    QImage shortMap(1, 255, QImage::Format_RGB32);
    shortMap.fill(qRgb(200, 0, 0));
    const auto table = reversedTable();
    for (const QImage& map : {shortMap, QImage()}) {
        for (const bool upright : {true, false}) {
            std::array<std::uint32_t, 256> palette{};
            paletteFromMap(palette.data(), map, upright, table.data());
            for (int i = 0; i < 256; ++i) {
                const auto level = static_cast<std::uint8_t>(255 - i);
                ASSERT_EQ(palette[static_cast<std::size_t>(i)], rgbaEntry(level, level, level))
                    << i << " upright " << upright;
            }
        }
    }
}

TEST(Palette, AppliesOneEntryPerSample) {
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[static_cast<std::size_t>(i)] = rgbaEntry(static_cast<std::uint8_t>(i), 0, 0);
    }
    ImageInfo info;
    info.size = {3, 2, 1};
    info.compression = CompressionType::none;
    // The description is filed under 4, the same number that both images below are given.
    const auto map = InfoMap::make({{4, info}});
    const std::uint8_t samples[6] = {0, 1, 2, 250, 251, 252};
    const Image image(std::make_shared<const DataBlock>(6, samples), 4, 1, 0, map);

    // Starts with the wrong size and a filler value, so the test shows that the vector is resized
    // to 6 x 4 = 24 bytes and overwritten.
    std::vector<std::uint8_t> pixels(100, 0xEE);
    applyPalette(pixels, image, palette.data());
    ASSERT_EQ(pixels.size(), 24U);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pixels[static_cast<std::size_t>(4 * i)], samples[i]);
        EXPECT_EQ(pixels[static_cast<std::size_t>(4 * i + 3)], 255);
    }

    // A block shorter than its description: the missing samples stay black and unread.
    const Image shortImage(std::make_shared<const DataBlock>(4, samples), 4, 1, 0, map);
    // Four samples for a description of six. Pixel 3 still gets its red value 250 at byte 12,
    // while bytes 16 to 23 are zero, alpha included. The vector still held the opaque pixels of
    // the previous call, so these zeros must have been written anew.
    applyPalette(pixels, shortImage, palette.data());
    ASSERT_EQ(pixels.size(), 24U);
    EXPECT_EQ(pixels[12], 250);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 16, pixels.end()),
              std::vector<std::uint8_t>(8, 0));

    std::array<std::uint32_t, 6> raw{};
    applyPalette(raw.data(), samples, 2, 3, palette.data());
    // The last sample is 252, so the last pixel is that palette entry.
    EXPECT_EQ(raw[5], palette[252]);
}

TEST(LoadColourMap, OpensOnlyFilesBelowTheMapFolder) {
    // Paths that climb out at the start or in the middle, an absolute path, a Qt resource path and
    // an empty name. The final name stays below the folder, so it covers a map that can't be
    // loaded.
    for (const char* name : {"../maps/b/1.png", "/etc/hostname", "b/../../x.png", ":/maps/b/1.png",
                             "", "b/none.png"}) {
        EXPECT_TRUE(loadColourMap(QString::fromUtf8(name)).isNull()) << name;
    }
}

} // namespace
} // namespace qov::imageutilities
