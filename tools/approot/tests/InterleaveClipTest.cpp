// The interleaving judge's clip rules on frames laid out by hand: a clip of a frozen cine's
// frames starts in the gap where the clip length reaches back to, wherever a wider gap lies,
// and a recording holds what the cine held while it recorded.

#include "tools/approot/tests/InterleaveClip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::approot::interleave {

namespace {

constexpr std::int64_t ms = 1000000;

/// Frames every `stepMs` from `fromMs` to `toMs`, in ns.
std::vector<std::int64_t> frames(std::int64_t fromMs, std::int64_t toMs, std::int64_t stepMs,
                                 std::vector<std::int64_t> to = {}) {
    for (std::int64_t t = fromMs; t <= toMs; t += stepMs) {
        to.push_back(t * ms);
    }
    return to;
}

struct FrozenCase {
    std::string name;
    std::vector<std::int64_t> held;
    std::int64_t first;
    std::int64_t last;
    bool fits;
};

// Steady frames every 30 ms over 3 s, and frames with a Wi-Fi drop of 1.1 s, a clip of 1 s.
const std::vector<std::int64_t> steady = frames(30, 3000, 30);
const std::vector<std::int64_t> dropped = frames(2100, 2400, 30, frames(30, 990, 30));

class FrozenClip : public ::testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenClip, StartsInTheGapTheClipLengthReachesBackTo) {
    const FrozenCase& c = GetParam();
    const std::string fault = frozenClipFault(c.held, c.first, c.last, 1000 * ms);
    EXPECT_EQ(fault.empty(), c.fits) << fault;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrozenClip,
    ::testing::Values(
        FrozenCase{"TheNewestSecond", steady, 2010 * ms, 3000 * ms, true},
        FrozenCase{"OneFrameLater", steady, 2040 * ms, 3000 * ms, true},
        FrozenCase{"TheNewestFrameAlone", steady, 3000 * ms, 3000 * ms, false},
        FrozenCase{"HalfTheLength", steady, 2490 * ms, 3000 * ms, false},
        FrozenCase{"TwiceTheLength", steady, 1020 * ms, 3000 * ms, false},
        FrozenCase{"NotTheNewest", steady, 1980 * ms, 2970 * ms, false},
        FrozenCase{"AFrameNotHeld", steady, 2011 * ms, 3000 * ms, false},
        FrozenCase{"AfterTheDrop", dropped, 2100 * ms, 2400 * ms, true},
        FrozenCase{"BeforeTheDrop", dropped, 990 * ms, 2400 * ms, true},
        FrozenCase{"TheNewestFrameAfterADrop", dropped, 2400 * ms, 2400 * ms, false},
        FrozenCase{"PartOfWhatCameAfterADrop", dropped, 2250 * ms, 2400 * ms, false},
        FrozenCase{"ReachingPastTheDrop", dropped, 900 * ms, 2400 * ms, false},
        FrozenCase{"AllOfLessThanTheLength", frames(30, 600, 30), 30 * ms, 600 * ms, true},
        FrozenCase{"PartOfLessThanTheLength", frames(30, 600, 30), 300 * ms, 600 * ms, false},
        FrozenCase{"NothingHeld", {}, 30 * ms, 30 * ms, false}),
    [](const ::testing::TestParamInfo<FrozenCase>& info) { return info.param.name; });

struct RecordingCase {
    std::string name;
    std::int64_t newestAtStart;
    std::vector<std::int64_t> recorded;
    std::int64_t first;
    std::int64_t last;
    bool fits;
};

class Recording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, HoldsWhatItRecorded) {
    const RecordingCase& c = GetParam();
    const std::string fault = recordingFault(c.newestAtStart, c.recorded, c.first, c.last);
    EXPECT_EQ(fault.empty(), c.fits) << fault;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Recording,
    ::testing::Values(RecordingCase{"All", 900 * ms, frames(930, 1500, 30), 930 * ms, 1560 * ms,
                                    true},
                      RecordingCase{"NothingSeen", 900 * ms, {}, 930 * ms, 960 * ms, true},
                      RecordingCase{"AFrameHeldAtItsStart", 900 * ms, frames(930, 1500, 30),
                                    900 * ms, 1500 * ms, false},
                      RecordingCase{"ItsFirstFramesLeftOut", 900 * ms, frames(930, 1500, 30),
                                    1200 * ms, 1500 * ms, false},
                      RecordingCase{"CutBeforeItsEnd", 900 * ms, frames(930, 1500, 30), 930 * ms,
                                    1200 * ms, false}),
    [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

} // namespace

} // namespace qov::approot::interleave
