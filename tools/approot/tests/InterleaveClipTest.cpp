// The interleaving judge's clip rules on frames laid out by hand: a clip of a frozen cine's
// frames starts in the gap where the clip length reaches back to, wherever a wider gap lies,
// and a recording holds what the cine held while it recorded, ends no later than its end, and
// ends at the tap that stops it.

#include "tools/approot/tests/InterleaveClip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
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

/// A witness that found the recording running, holding `held`.
RecordingWitness running(std::vector<std::int64_t> held) {
    RecordingWitness witness;
    witness.running = true;
    witness.held = std::move(held);
    return witness;
}

/// A witness that found it ended, holding `held`.
RecordingWitness ended(std::vector<std::int64_t> held) {
    RecordingWitness witness;
    witness.held = std::move(held);
    return witness;
}

struct RecordingCase {
    std::string name;
    std::int64_t newestAtStart;
    std::vector<RecordingWitness> witnesses;
    std::int64_t first;
    std::int64_t last;
    bool fits;
};

TEST(InterleaveClip, ARecordingHoldsWhatItRecordedAndEndsAtItsEnd) {
    // Recorded from 930 ms on; seen running up to 1500 ms, its end then found holding frames up
    // to 1560 ms (frames that came on either side of the act that ended it), or the cine
    // emptied at its end, then frames from 1800 ms on, or frames from 1800 ms on alone.
    const std::vector<RecordingWitness> seen{running(frames(930, 1200, 30)),
                                             running(frames(930, 1500, 30)),
                                             ended(frames(930, 1560, 30))};
    const std::vector<RecordingWitness> emptied{running(frames(930, 1500, 30)), ended({}),
                                                ended(frames(1800, 1830, 30))};
    const std::vector<RecordingWitness> cleared{running(frames(930, 1500, 30)),
                                                ended(frames(1800, 1830, 30))};
    const std::vector<RecordingWitness> unseen{running({}), ended(frames(930, 960, 30))};
    const std::vector<RecordingWitness> stillRunning{running(frames(930, 1500, 30))};
    const std::vector<RecordingCase> cases{
        {"all, up to a frame that came as it ended", 900 * ms, seen, 930 * ms, 1560 * ms, true},
        {"all, up to the newest seen before the act that ended it", 900 * ms, seen, 930 * ms,
         1500 * ms, true},
        {"a frame held at its start", 900 * ms, seen, 900 * ms, 1500 * ms, false},
        {"its first frames left out", 900 * ms, seen, 1200 * ms, 1500 * ms, false},
        {"cut before the newest frame seen while it ran", 900 * ms, seen, 930 * ms, 1470 * ms,
         false},
        {"cut to its first frame", 900 * ms, seen, 930 * ms, 930 * ms, false},
        {"past every frame held once it had ended", 900 * ms, seen, 930 * ms, 1590 * ms, false},
        {"to the cine's emptying", 900 * ms, emptied, 930 * ms, 1530 * ms, true},
        {"into the frames after the cine's emptying", 900 * ms, emptied, 930 * ms, 1800 * ms,
         false},
        {"cleared at its end, up to it", 900 * ms, cleared, 930 * ms, 1500 * ms, true},
        {"cleared at its end, to a frame the cine did not hold then", 900 * ms, cleared, 930 * ms,
         1815 * ms, false},
        {"nothing seen while it ran, ended by its end", 900 * ms, unseen, 930 * ms, 960 * ms, true},
        {"nothing seen while it ran, past its end", 900 * ms, unseen, 930 * ms, 990 * ms, false},
        {"no witness of its end", 900 * ms, stillRunning, 930 * ms, 3000 * ms, true},
    };
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = recordingFault(c.newestAtStart, c.witnesses, c.first, c.last);
        EXPECT_EQ(fault.empty(), c.fits) << fault;
    }
}

struct EndCase {
    std::string name;
    std::vector<RecordingWitness> witnesses;
    bool fits;
};

TEST(InterleaveClip, ARecordingEndsAtTheTapThatStopsItAndNotBefore) {
    RecordingWitness stopped = ended(frames(930, 1500, 30));
    stopped.afterStop = true;
    RecordingWitness ranOn = running(frames(930, 1500, 30));
    ranOn.afterStop = true;
    RecordingWitness unended = running(frames(930, 1200, 30));
    unended.unended = true;
    RecordingWitness endedEarly = ended(frames(930, 1200, 30));
    endedEarly.unended = true;
    const std::vector<EndCase> cases{
        {"running until its stop, ended behind it", {unended, stopped}, true},
        {"ended by another act before its stop", {running({}), ended({}), stopped}, true},
        {"running on behind its stop", {unended, ranOn}, false},
        {"ended while nothing could end it", {endedEarly, stopped}, false},
        {"no stop and nothing to watch", {running({}), ended({})}, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = recordingEndFault(c.witnesses);
        EXPECT_EQ(fault.empty(), c.fits) << fault;
    }
}

} // namespace

} // namespace qov::approot::interleave
