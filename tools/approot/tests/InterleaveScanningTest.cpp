// The scanning family of the interleaving road test: the user's freezes and capture taps, the
// scanner's button, a shake, a stationary freeze, the page left and back, the application
// chosen again, a short Wi-Fi drop and the scanner's changes crossing a request, in an order
// drawn from a seed. Once the messages have arrived the page, the image hub, the cine and the
// scanner agree, each tap filed what the road's rules say (docs/road-rules.md), and no notice
// contradicts the screen.

#include "tools/approot/Road.h"
#include "tools/approot/tests/InterleaveRun.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/testsupport/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

namespace qov::approot::interleave {

namespace {

class ScanningRun : public Run {
public:
    using Run::Run;

    void judge() {
        judgeScreenAndTaps();
        // Each action asks a run or a stop at most, and each report of the scanner's own that
        // crossed a request one more; the road's start asked one run.
        judgeRequests(4 + 3 * sequence_.steps.size());
        judgeLanding({}, {});
    }

protected:
    bool act(const Step&) override { return false; }
};

} // namespace

void runScanning(const Sequence& sequence) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    std::cout << describe(sequence) << std::flush;
    Road road;
    STAGE(road.build());
    // Shorter than what the cine holds at a freeze: a clip is the newest second.
    road.composition().inputs().cineLengthSecs.set(1);
    ScanningRun run(road, sequence);
    run.watch();
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    run.perform();
    run.judge();
    run.expectNoFaults();
}

namespace {

class InterleaveScanning : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(InterleaveScanning, FollowsTheRoadRules) {
    runScanning(draw(Family::scanning, GetParam()));
}

// Among them, each drawn so that its acts share the turns named: a freeze, a movie tap and an
// unfreeze in one busy turn (30241); after a settled freeze, an unfreeze and a new freeze, each
// with the GUI busy, then a movie tap behind the new freeze before the capture model hears of it
// (57718); a freeze with the page left in the same busy turn, then a clip tapped in the same turn
// as the application chosen again twice (1053); a still tapped as a recording starts, in the
// same turn as a Wi-Fi drop, then the button twice (2058).
INSTANTIATE_TEST_SUITE_P(FixedSeeds, InterleaveScanning,
                         ::testing::Values(30241u, 57718u, 1053u, 2058u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

/// A sequence given step by step, in the form a failure prints.
struct Given {
    const char* name;
    const char* steps;
};

void PrintTo(const Given& given, std::ostream* out) {
    *out << given.steps;
}

class InterleaveScanningSteps : public ::testing::TestWithParam<Given> {};

TEST_P(InterleaveScanningSteps, FollowsTheRoadRules) {
    Sequence sequence;
    sequence.drawn = false;
    ASSERT_TRUE(parseSteps(GetParam().steps, sequence.steps)) << GetParam().steps;
    runScanning(sequence);
}

// After a Wi-Fi drop of 1.1 s and frames again, a live movie tap and a freeze in one turn while
// the cine's thread is busy: the tap's step finds the freeze flagged and answers as a frozen
// tap, with a clip of that freeze's frames whose clip length reaches back into the drop. A
// recording ended by the user's freeze once frames came, which files what it recorded.
INSTANTIATE_TEST_SUITE_P(
    Fixed, InterleaveScanningSteps,
    ::testing::Values(Given{"LiveTapBehindAFlaggedFreezeAfterADrop",
                            "wifiDrop#1100+1500,cineBusy#500,movieTap,"
                            "freezeTap+800"},
                      Given{"ARecordingEndedByAFreeze", "movieTap+400,freezeTap+300"}),
    [](const ::testing::TestParamInfo<Given>& info) { return std::string(info.param.name); });

} // namespace

} // namespace qov::approot::interleave
