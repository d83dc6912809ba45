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

TEST(InterleaveClip, AFrozenClipStartsInTheGapTheClipLengthReachesBackTo) {
    const std::vector<FrozenCase> cases{
        {"the newest second", steady, 2010 * ms, 3000 * ms, true},
        {"one frame later", steady, 2040 * ms, 3000 * ms, true},
        {"the newest frame alone", steady, 3000 * ms, 3000 * ms, false},
        {"half the length", steady, 2490 * ms, 3000 * ms, false},
        {"twice the length", steady, 1020 * ms, 3000 * ms, false},
        {"not the newest", steady, 1980 * ms, 2970 * ms, false},
        {"a frame not held", steady, 2011 * ms, 3000 * ms, false},
        {"after the drop", dropped, 2100 * ms, 2400 * ms, true},
        {"before the drop", dropped, 990 * ms, 2400 * ms, true},
        {"the newest frame alone after a drop", dropped, 2400 * ms, 2400 * ms, false},
        {"part of what came after a drop", dropped, 2250 * ms, 2400 * ms, false},
        {"reaching past the drop", dropped, 900 * ms, 2400 * ms, false},
        {"all of less than the length", frames(30, 600, 30), 30 * ms, 600 * ms, true},
        {"part of less than the length", frames(30, 600, 30), 300 * ms, 600 * ms, false},
        {"nothing held", {}, 30 * ms, 30 * ms, false},
    };
    for (const FrozenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = frozenClipFault(c.held, c.first, c.last, 1000 * ms);
        EXPECT_EQ(fault.empty(), c.fits) << fault;
    }
}

struct RecordingCase {
    std::string name;
    std::int64_t newestAtStart;
    std::vector<std::int64_t> recorded;
    std::int64_t first;
    std::int64_t last;
    bool fits;
};

TEST(InterleaveClip, ARecordingHoldsWhatItRecorded) {
    const std::vector<RecordingCase> cases{
        {"all", 900 * ms, frames(930, 1500, 30), 930 * ms, 1560 * ms, true},
        {"nothing seen", 900 * ms, {}, 930 * ms, 960 * ms, true},
        {"a frame held at its start", 900 * ms, frames(930, 1500, 30), 900 * ms, 1500 * ms, false},
        {"its first frames left out", 900 * ms, frames(930, 1500, 30), 1200 * ms, 1500 * ms, false},
        {"cut before its end", 900 * ms, frames(930, 1500, 30), 930 * ms, 1200 * ms, false},
    };
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = recordingFault(c.newestAtStart, c.recorded, c.first, c.last);
        EXPECT_EQ(fault.empty(), c.fits) << fault;
    }
}

} // namespace

} // namespace qov::approot::interleave
