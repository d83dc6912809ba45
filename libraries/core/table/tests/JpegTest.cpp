#include "core/table/Jpeg.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qov::table {
namespace {

std::uint16_t code(const Jpeg& table, std::size_t entry, std::size_t index) {
    const std::uint8_t* at = table.data() + entry * Jpeg::entrySize + 2 * index;
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t bigEndian16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0] << 8 | at[1]);
}

const std::uint8_t* header(const Jpeg& table, std::size_t entry = 0) {
    return table.data() + entry * Jpeg::entrySize + 256;
}

Jpeg built(std::vector<JpegSetting> settings) {
    Jpeg table;
    table.build(settings);
    return table;
}

TEST(JpegTable, Quality90Codes) {
    const Jpeg table = built({{640, 480, 1, 90}});
    ASSERT_EQ(table.size(), Jpeg::entrySize);
    // s = (100 - 90) / 100 x 1024 = 102. Natural 0: Q = max(4, 16 x 102 / 256 = 6) = 6,
    // code = P(0) << 10 + 1023 / 6 = 0 + 170.
    EXPECT_EQ(code(table, 0, 0), 0x00AA);
    // Zigzag 1 is natural 1: Q = max(2, 11 x 102 / 256 = 4) = 4, code = 56 << 10 + 1023 / 4.
    EXPECT_EQ(code(table, 0, 1), 0xE0FF);
    // Chrominance natural 0: Q = max(4, 17 x 102 / 256 = 6) = 6, the same code.
    EXPECT_EQ(code(table, 0, 64), 0x00AA);
    // The luminance quantisers in zigzag order follow the DQT header: 6 then 4.
    EXPECT_EQ(header(table)[7], 6);
    EXPECT_EQ(header(table)[8], 4);
}

TEST(JpegTable, HeaderSegmentsSitAtFixedPlaces) {
    const Jpeg table = built({{640, 480, 1, 90}});
    const std::uint8_t* h = header(table);
    struct Segment {
        std::size_t offset;
        std::uint32_t marker;
        std::uint32_t length; ///< 0: none
    };
    // SOI 2, DQT 2 + 67, SOF0 2 + 11, DHT 2 + 31 / 2 + 181 twice, APP15 to 630, SOS 2 + 8.
    const Segment segments[] = {{0, 0xFFD8, 0},      {2, 0xFFDB, 0x43},   {71, 0xFFC0, 0x0B},
                                {84, 0xFFC4, 0x1F},  {117, 0xFFC4, 0xB5}, {300, 0xFFC4, 0x1F},
                                {333, 0xFFC4, 0xB5}, {516, 0xFFEF, 0x70}, {630, 0xFFDA, 0x08}};
    for (const Segment& s : segments) {
        EXPECT_EQ(bigEndian16(h + s.offset), s.marker) << "at " << s.offset;
        if (s.length) {
            EXPECT_EQ(bigEndian16(h + s.offset + 2), s.length) << "at " << s.offset;
        }
    }
    // DHT class and id bytes; every table's value count is the sum of its code counts.
    const std::size_t dht[] = {84, 117, 300, 333};
    const std::uint8_t ids[] = {0x00, 0x10, 0x01, 0x11};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* seg = h + dht[i];
        EXPECT_EQ(seg[4], ids[i]);
        std::uint32_t values = 0;
        for (int n = 0; n < 16; ++n) {
            values += seg[5 + n];
        }
        EXPECT_EQ(bigEndian16(seg + 2), 2 + 1 + 16 + values);
    }
    // SOF0: 8-bit, lines then samples per line, big-endian; one component 01 11 00.
    const std::uint8_t sof[] = {0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00};
    EXPECT_TRUE(std::equal(std::begin(sof), std::end(sof), h + 75));
    for (std::size_t i = 520; i < 630; ++i) {
        ASSERT_EQ(h[i], 0) << "padding at " << i;
    }
    const std::uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    EXPECT_TRUE(std::equal(std::begin(sos), std::end(sos), h + 630));
}

TEST(JpegTable, QuantisersStayBetweenTheMinimumAnd255) {
    // Quality 100 gives s = 1: every quantiser is its minimum (4, 2, 2, ... in natural order).
    const Jpeg best = built({{64, 64, 1, 100}});
    EXPECT_EQ(header(best)[7], 4);
    EXPECT_EQ(header(best)[8], 2);
    // Anything above 100 is 100.
    const Jpeg above = built({{64, 64, 1, 250}});
    EXPECT_TRUE(std::equal(best.data(), best.data() + best.size(), above.data()));

    // Quality 0 gives s = 1024: luminance 121 x 1024 / 256 = 484 would not fit 8 bits and is
    // 255 (zigzag 56 is natural 53: base 121, minimum 2, numerator 1892, P = 41).
    const Jpeg worst = built({{64, 64, 1, 0}});
    EXPECT_EQ(header(worst)[7 + 56], 255);
    EXPECT_EQ(code(worst, 0, 56), (41u << 10) + 1892u / 255u);
    // 16 x 1024 / 256 = 64 still fits.
    EXPECT_EQ(header(worst)[7], 64);
}

TEST(JpegTable, OneEntryPerSettingAtMostEight) {
    EXPECT_EQ(built({}).size(), 0u);
    const std::vector<JpegSetting> eight(8, JpegSetting{128, 256, 1, 85});
    Jpeg table = built(eight);
    EXPECT_EQ(table.size(), 7168u);

    std::vector<JpegSetting> nine = eight;
    nine.push_back({128, 256, 1, 85});
    EXPECT_EQ(test::errorOf([&] { table.build(nine); }),
              "Jpeg table would require 9 entries but only 8 will fit");
    EXPECT_EQ(table.size(), 0u);
}

TEST(JpegTable, SameSettingsSameBytesAndWritesGrowExactly) {
    const Jpeg a = built({{100, 200, 1, 85}, {64, 32, 1, 95}});
    const Jpeg b = built({{100, 200, 1, 85}, {64, 32, 1, 95}});
    ASSERT_EQ(a.size(), 2 * Jpeg::entrySize);
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.size(), b.data()));
    EXPECT_FALSE(std::equal(a.data(), a.data() + Jpeg::entrySize, a.data() + Jpeg::entrySize));

    Jpeg table;
    const std::uint8_t byte = 7;
    EXPECT_TRUE(table.write(&byte, 1, 9));
    EXPECT_EQ(table.size(), 10u);
    EXPECT_EQ(table.data()[9], 7);
    EXPECT_EQ(table.data()[0], 0);
}

} // namespace
} // namespace qov::table
