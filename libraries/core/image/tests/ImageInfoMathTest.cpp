/*
 * Checks the arithmetic on stream descriptions and colour settings at its edges: interpolation
 * over recorded lines, the duration of a spectral sweep, region sizes, the transparent part of a
 * colour table and the paths of colour maps. The two helpers at the top serve the interpolation
 * tests. The sweep and region tests alter one description step by step, so their later checks
 * depend on the assignments before them.
 */
#include "core/image/ImageInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qov {
namespace {

// The frame's line count is given apart from the recorded entries, so that the two can disagree.
ImageInfo withLines(std::uint32_t frameLines, std::vector<LineInfo> lines) {
    ImageInfo info;
    info.size = Size{256, frameLines, 1};
    info.lines = std::move(lines);
    return info;
}

std::string interpolationError(const ImageInfo& info) {
    try {
        info.interpolateAngle(0.5);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ImageInfoMathTest, InterpolatesAndExtrapolatesOverLines) {
    const auto evenly = withLines(3, {{0, 0, -10}, {2, 2, 10}});
    EXPECT_DOUBLE_EQ(evenly.interpolateAngle(0.5), -5.0);
    EXPECT_DOUBLE_EQ(evenly.interpolateAngle(2.0), 10.0);
    EXPECT_DOUBLE_EQ(evenly.interpolateRxElement(1.0), 1.0);

    const auto listed = withLines(3, {{0, 9, 0}, {1, 9, 0}, {3, 9, 0}});
    EXPECT_DOUBLE_EQ(listed.interpolateRxElement(-1.0), -1.0);
    EXPECT_DOUBLE_EQ(listed.interpolateRxElement(1.5), 2.0);
    EXPECT_DOUBLE_EQ(listed.interpolateRxElement(3.0), 5.0);
    EXPECT_DOUBLE_EQ(listed.interpolateRxElement(0.0), 0.0);
    EXPECT_TRUE(std::isnan(listed.interpolateRxElement(std::nan(""))));
}

TEST(ImageInfoMathTest, OneLineFrameTakesTheFirstEntry) {
    // (last - first) / (lines - 1) has no meaning for a frame of one line.
    EXPECT_EQ(withLines(1, {{4, 4, 12}, {8, 8, 30}}).interpolateAngle(0.0), 12.0);
    EXPECT_EQ(withLines(1, {{4, 4, 12}, {8, 8, 30}}).interpolateAngle(0.7), 12.0);
    EXPECT_EQ(withLines(1, {{4, 4, 12}}).interpolateRxElement(0.0), 4.0);
    // With no lines an unsigned lines - 1 would wrap round, so this frame takes the first entry
    // too.
    EXPECT_EQ(withLines(0, {{4, 4, 12}, {8, 8, 30}}).interpolateAngle(0.0), 12.0);

    EXPECT_EQ(interpolationError(withLines(128, {{4, 4, 12}})),
              "Attempt to interpolate between 128 lines when 1 lines have recorded info");
    EXPECT_EQ(interpolationError(withLines(1, {})),
              "Attempt to interpolate between 1 lines when 0 lines have recorded info");
}

TEST(ImageInfoMathTest, SweepTimeOnlyForMonoSpectralStreams) {
    ImageInfo info;
    info.size = Size{64, 1024, 1};
    EXPECT_FALSE(info.sweepTime());
    info.spectral = SpectralInfo{100, 5000, sequence::DuplexMode::duplex};
    EXPECT_FALSE(info.sweepTime());
    info.spectral->mode = sequence::DuplexMode::bimage;
    EXPECT_FALSE(info.sweepTime());

    info.spectral->mode = sequence::DuplexMode::mono;
    // 1024 lines of 5 ms: 5.12 s, beyond 32 bits of nanoseconds.
    EXPECT_EQ(info.sweepTime().value_or(0), std::uint64_t{5'120'000'000});

    // The product of the two maxima still fits 64 bits as microseconds, but not after the factor
    // of 1000 to nanoseconds; the result must stop at the maximum and not wrap.
    info.size.numberOfLines = std::numeric_limits<std::uint32_t>::max();
    info.spectral->lrp = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(info.sweepTime().value_or(0), std::numeric_limits<std::uint64_t>::max());
}

TEST(ImageInfoMathTest, RegionStartingPastItsEndHoldsNothing) {
    EXPECT_EQ(prescan::lineCount({10, 20, 0, 99}).value_or(0), std::uint64_t{11});
    EXPECT_EQ(prescan::sampleCount({10, 20, 0, 99}).value_or(0), std::uint64_t{100});
    EXPECT_EQ(prescan::lineCount({5, 5, 0, 0}).value_or(0), std::uint64_t{1});
    EXPECT_EQ(prescan::lineCount({0, std::numeric_limits<std::uint32_t>::max(), 0, 0}).value_or(0),
              std::uint64_t{1} << 32);
    EXPECT_FALSE(prescan::lineCount({100, 50, 0, 10}));
    EXPECT_FALSE(prescan::sampleCount({0, 10, 11, 10}));
    EXPECT_FALSE(prescan::isValid({100, 50, 0, 10}));
    EXPECT_TRUE(prescan::isValid({50, 100, 0, 10}));

    ImageInfo info;
    EXPECT_FALSE(info.region()); // no frame yet
    info.size = Size{512, 128, 1};
    ASSERT_TRUE(info.region());
    EXPECT_EQ(*info.region(), (prescan::ROI{0, 127, 0, 511}));
    info.roi = prescan::ROI{10, 20, 30, 40};
    ASSERT_TRUE(info.region());
    EXPECT_EQ(*info.region(), *info.roi);
    // A reversed region gives none; it does not fall back to the whole frame.
    info.roi = prescan::ROI{20, 10, 30, 40};
    EXPECT_FALSE(info.region());
}

TEST(ImageInfoMathTest, TransparentColourEntriesStayInsideTheTable) {
    // For velocity, cutoff 5 gives 127 - 5 = 122 to 126 + 5 = 131, and cutoff 200 is clamped at
    // both ends. The cutoff is an int so that failure messages print a number and not a character.
    const struct {
        CfiType type;
        int cutoff;
        int first;
        int last;
    } cases[] = {
        {CfiType::velocity, 5, 122, 131}, {CfiType::velocity, 0, 127, 126},
        {CfiType::velocity, 127, 0, 253}, {CfiType::velocity, 200, 0, 255},
        {CfiType::velocity, 255, 0, 255}, {CfiType::power, 5, 0, 4},
        {CfiType::power, 0, 0, -1},       {CfiType::power, 255, 0, 254},
        {CfiType::variance, 1, 0, 0},     {CfiType::clutter, 128, 0, 127},
    };
    for (const auto& c : cases) {
        const TableEntries entries =
            transparentEntries(c.type, static_cast<std::uint8_t>(c.cutoff));
        EXPECT_EQ(entries.first, c.first) << static_cast<int>(c.type) << " " << c.cutoff;
        EXPECT_EQ(entries.last, c.last) << static_cast<int>(c.type) << " " << c.cutoff;
    }
    EXPECT_TRUE(transparentEntries(CfiType::velocity, 0).empty());
    EXPECT_TRUE(transparentEntries(CfiType::velocity, 5).contains(127));
    EXPECT_FALSE(transparentEntries(CfiType::velocity, 5).contains(132));
}

TEST(ImageInfoMathTest, ColourMapsOpenOnlyInsideTheMapFolder) {
    // Two dots inside a name are fine; only a whole path segment of ".." is refused.
    EXPECT_EQ(colorMapPath("tdi/4.png").value_or(""), ":/maps/tdi/4.png");
    EXPECT_EQ(colorMapPath("b..png").value_or(""), ":/maps/b..png");
    for (const char* id :
         {"", "/etc/passwd", "../certs/ca.pem", "tdi/../../x.png", "tdi/..", "..", ":/certs/ca.pem",
          "qrc:/maps/x.png", "C:\\maps\\x.png", "tdi\\..\\x.png"}) {
        EXPECT_FALSE(colorMapPath(id)) << id;
    }
    // The explicit length keeps the embedded NUL and what follows it; read as a C string, the id
    // would be just "a.png" and pass.
    EXPECT_FALSE(colorMapPath(std::string_view("a.png\0/../x", 11)));
}

} // namespace
} // namespace qov
