/*
 * Checks how spectral images are laid out as line runs, which first images are refused, and how
 * cursors and windows cut the runs. Images are built without pixel data, since the layout depends
 * just on ids, times and the shared description.
 */
#include "core/patient/SpectralRuns.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov {
namespace {

constexpr std::uint32_t lines = 4;
// In nanoseconds, matching the default lrp of spectralMap; a test that mixes the two needs both to
// agree.
constexpr std::uint64_t period = 1000 * 1000; // lrp 1000 µs

std::shared_ptr<const InfoMap> spectralMap(bool spectral = true, std::uint32_t lrp = 1000) {
    ImageInfo info;
    info.size = {64, lines, 1};
    info.type = DataType::pwSpectrum;
    if (spectral) {
        info.spectral = SpectralInfo{};
        info.spectral->lrp = lrp;
    }
    return InfoMap::make({{1, info}});
}

std::vector<Image> frames(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& ids,
                          const std::shared_ptr<const InfoMap>& map = spectralMap()) {
    std::vector<Image> out;
    for (const auto& [id, time] : ids) {
        // The 1 is the key under which spectralMap stores its sole description.
        out.emplace_back(nullptr, 1u, id, time, map);
    }
    return out;
}

SpectralRun run(std::uint32_t id, std::uint64_t time, int first = 0, int count = lines) {
    return {ImageMatch(id, time), first, count};
}
SpectralRun blank(int count) {
    return {boost::none, 0, count};
}

// With 4 lines per image, ids 10 and 12 are 8 lines apart in both id and time, so they stay in one
// segment with 4 empty lines between. The 3-line gap and the 2-line early start disagree with the
// id step by two lines or more and open a second segment.
TEST(SpectralRuns, PlacesImagesOnOneTimeAxis) {
    const std::uint64_t t0 = 5'000'000'000;
    const std::uint64_t step = lines * period;
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> images;
        SpectralRuns expected;
    };
    const std::vector<Case> cases = {
        {"consecutive",
         {{10, t0}, {11, t0 + step}, {12, t0 + 2 * step}},
         {run(10, t0), run(11, t0 + step), run(12, t0 + 2 * step)}},
        {"one missing",
         {{10, t0}, {12, t0 + 2 * step}},
         {run(10, t0), blank(lines), run(12, t0 + 2 * step)}},
        {"time gap of 3 lines",
         {{10, t0}, {11, t0 + step + 3 * period}},
         {run(10, t0), blank(3), run(11, t0 + step + 3 * period)}},
        {"starts 2 lines early",
         {{10, t0}, {11, t0 + step - 2 * period}},
         {run(10, t0, 0, 2), run(11, t0 + step - 2 * period)}},
        {"single", {{7, t0}}, {run(7, t0)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assembleSpectralRuns(frames(c.images)), c.expected) << c.name;
    }
    EXPECT_TRUE(assembleSpectralRuns({}).empty());
}

// The second image does have spectral info, which shows that a later image cannot make up for the
// first.
TEST(SpectralRuns, FirstImageDecidesTheDescription) {
    auto noSpectral = frames({{1, 0}}, spectralMap(false));
    const auto later = frames({{2, 4 * period}});
    noSpectral.push_back(later.front());
    try {
        assembleSpectralRuns(noSpectral);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "First image of the range contains no spectral info");
    }
    // An lrp of 0 gives a line period of 0, which is refused before anything is divided by it.
    EXPECT_THROW(assembleSpectralRuns(frames({{1, 0}}, spectralMap(true, 0))), std::runtime_error);
}

TEST(SpectralRuns, WindowsAndCursors) {
    const SpectralRuns runs = {run(1, 1), blank(4), run(2, 2)};
    EXPECT_EQ(advanceSpectralRuns(0, 0, runs, 6), RunCursor(1, 2));
    // The runs hold 12 lines, so asking for 100 ends just past the last run.
    EXPECT_EQ(advanceSpectralRuns(0, 0, runs, 100), RunCursor(3, 0));
    const auto [e, f] = advanceSpectralRuns(0, 1, runs, 8);
    EXPECT_EQ(spectralRunWindow(0, 1, e, f, 2, runs, 12),
              (SpectralRuns{blank(2), run(1, 1, 1, 3), blank(4), run(2, 2, 0, 1), blank(2)}));
    try {
        // The end (3, 0) lies past the last run, so all 12 lines are taken, and 505 + 12 = 517
        // exceeds the window.
        spectralRunWindow(0, 0, 3, 0, 505, runs, 512);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Added too many lines: 517 > 512");
    }
}

} // namespace
} // namespace qov
