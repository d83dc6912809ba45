/*
 * Drives the gate that decides when a cine freezes and when it is emptied for a new run, using a
 * real cine with its own thread. Holds, link losses, scanner reports and run answers reach the
 * gate in varying orders, some of them from another thread. Frames are added before and after
 * these calls, so the times left in the cine show when it was live. The later tests write such
 * orders as tables of steps, with one frame before each step and one at the end. The recorded
 * frozen signals show that a repeated freeze or release is not told twice.
 */
#include "gui/scanning/CineFreeze.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qov {
namespace {

using namespace cine::test;

// A report as the scanner would send it; the type tells what caused the stop or run, and the gate
// treats the types differently.
FreezeInfo report(bool running, driver::FreezeType type = driver::FreezeType::button) {
    FreezeInfo info;
    info.type = type;
    info.running = running;
    return info;
}

/// A real cine behind the gate, with what it tells recorded.
struct Gate {
    Gate() {
        // The slots lock because the cine may call them from a thread other than the test's.
        cine.frozenSignal().connect([this](bool frozen) {
            const std::lock_guard<std::mutex> lock(mutex);
            frozenTold.push_back(frozen);
        });
        cine.framesSignal().connect([this](int, const cine::FrameList&) {
            const std::lock_guard<std::mutex> lock(mutex);
            ++published;
        });
        cine.frameSignal().connect([this](const cine::Frame& frame) {
            const std::lock_guard<std::mutex> lock(mutex);
            shown = frame;
        });
    }

    /// Live B frames one second apart from `from` seconds on.
    void add(std::uint32_t count, std::uint32_t from) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Frame times start at 100 seconds: add(2, 10) makes frames at 110 and 111 seconds.
            // These cannot be confused with the 100, 101 and 102 of add(3, 0).
            const auto shown = image(map, 1, from + i, (100 + from + i) * sec, 10);
            cine.addImage(shown, shown);
        }
    }

    /// The times the cine holds, once every request before has run on its thread.
    std::vector<std::uint64_t> held() {
        // The cine answers on its own thread, so the times come back through a promise. Waiting
        // for them also serves as a barrier, and some tests call this just for that.
        std::promise<std::vector<std::uint64_t>> times;
        cine.fetchProcessed([&times](const cine::ImageSet& set) {
            std::vector<std::uint64_t> found;
            // A null set reads as no frames.
            for (const Image& each : set ? *set : std::vector<Image>()) {
                found.push_back(each.time());
            }
            times.set_value(found);
        });
        return test::getWithin(times.get_future());
    }

    // Returns a copy taken under the lock, so the caller can compare it while the cine's thread
    // goes on recording.
    std::vector<bool> told() {
        const std::lock_guard<std::mutex> lock(mutex);
        return frozenTold;
    }

    const std::shared_ptr<const InfoMap> map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    std::mutex mutex;
    std::vector<bool> frozenTold;
    int published = 0;
    cine::Frame shown;
    // Declared after the records its slots write to, and before the gate that refers to it.
    // Members are destroyed in reverse, so the gate goes first, then the cine, then the records.
    Cine cine{20, 20};
    CineFreeze gate{cine};
};

// Each way of freezing gets a fresh cine, so none can profit from the freeze of the one before.
TEST(CineFreeze, TheUsersFreezeALossAndAStopReportEachFreezeALiveCineAtOnce) {
    const std::vector<std::pair<const char*, std::function<void(CineFreeze&)>>> freezes{
        {"the user's freeze", [](CineFreeze& gate) { gate.onImagingHeld(true); }},
        {"a lost link", [](CineFreeze& gate) { gate.onLinkLost(); }},
        {"the scanner's stop report",
         [](CineFreeze& gate) { gate.onScannerReport(report(false)); }},
    };
    for (const auto& [name, freeze] : freezes) {
        SCOPED_TRACE(name);
        Gate g;
        g.add(3, 0);
        ASSERT_EQ(g.held().size(), 3u);
        freeze(g.gate);
        // Asked without first waiting for the cine's thread: the freeze must show as soon as the
        // gate's call returns.
        EXPECT_TRUE(g.cine.isFrozen()) << "not at once";
        // Frames that arrive after are dropped.
        g.add(2, 3);
        EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}));
        EXPECT_EQ(g.told(), std::vector<bool>{true});
    }
}

TEST(CineFreeze, AFrozenCineKeepsTheUsersPlaceWhateverLaterFreezesAndReleasesSay) {
    Gate g;
    g.add(3, 0);
    g.gate.onImagingHeld(true);
    // Waits for the cine's thread, so that the publication caused by the freeze has been counted
    // before it is read.
    g.held();
    ASSERT_EQ(g.published, 1);
    // Scrolls back to the first of the three frames. A repeated freeze that published again would
    // raise the count or move the shown frame away from here.
    g.cine.scroll(100 * sec);
    g.held();
    const cine::Frame place = g.shown;
    ASSERT_EQ(place.start, 100 * sec);

    // A late stop report, the relink's stop, a second hold, a loss, the user's release: the
    // cine stays as the user left it until the scanner runs.
    g.gate.onScannerReport(report(false));
    g.gate.onImagingHeld(true);
    g.gate.onLinkLost();
    // The user's release alone does not unfreeze; it leaves the frames on view until a run is
    // reported or answered.
    g.gate.onImagingHeld(false);
    EXPECT_TRUE(g.cine.isFrozen());
    EXPECT_EQ(g.held().size(), 3u);
    EXPECT_EQ(g.published, 1) << "the frames were published again";
    EXPECT_EQ(g.shown.start, place.start);
    EXPECT_EQ(g.told(), std::vector<bool>{true});
}

// A started run is told twice, by the scanner's report and by the answer to the request, in either
// order. The first unfreezes and empties the cine; the second must leave the new frames alone.
TEST(CineFreeze, TheFirstOfARunReportAndARunAnswerEmptiesTheCineOnce) {
    const std::vector<std::pair<const char*, std::vector<std::function<void(CineFreeze&)>>>> orders{
        {"the report first",
         {[](CineFreeze& gate) { gate.onScannerReport(report(true)); },
          [](CineFreeze& gate) { gate.onSequenceStarted(); }}},
        {"the answer first",
         {[](CineFreeze& gate) { gate.onSequenceStarted(); },
          [](CineFreeze& gate) { gate.onScannerReport(report(true)); }}},
    };
    for (const auto& [name, steps] : orders) {
        SCOPED_TRACE(name);
        Gate g;
        g.add(3, 0);
        // Held and released, so the cine is still frozen but no hold stands in the way of the run.
        g.gate.onImagingHeld(true);
        g.gate.onImagingHeld(false);
        steps.front()(g.gate);
        EXPECT_FALSE(g.cine.isFrozen());
        EXPECT_TRUE(g.held().empty());
        // Live frames that came meanwhile stay when the second arrives.
        g.add(2, 10);
        const auto& second = steps.back();
        // The second call comes from another thread, joined at once so that it has finished before
        // the frames are read.
        std::thread([&] { second(g.gate); }).join();
        EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{110 * sec, 111 * sec}));
        EXPECT_EQ(g.told(), (std::vector<bool>{true, false}));
    }
}

// The report's type decides while a hold is on: button and wakeOnShake unfreeze, ignore and
// stationary do not. Once the hold is released, ignore unfreezes as well.
TEST(CineFreeze, WhileTheUserHoldsOnlyTheScannersOwnRunUnfreezes) {
    using T = driver::FreezeType;
    struct Case {
        const char* name;
        T type;
        bool held; // the hold is still on when the report comes
        bool unfreezes;
    };
    const std::vector<Case> cases{
        {"a run asked before the user's freeze", T::ignore, true, false},
        {"the scanner's button", T::button, true, true},
        {"a shake", T::wakeOnShake, true, true},
        {"an automatic type", T::stationary, true, false},
        {"a run asked after the release", T::ignore, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate g;
        g.add(3, 0);
        g.gate.onImagingHeld(true);
        if (!c.held) {
            g.gate.onImagingHeld(false);
        }
        // From the driver's thread, as reports come.
        std::thread([&] { g.gate.onScannerReport(report(true, c.type)); }).join();
        EXPECT_EQ(g.cine.isFrozen(), !c.unfreezes);
        // These frames show which way it went: an unfrozen cine was emptied and holds just 110 and
        // 111, while a frozen one drops them and keeps 100 to 102.
        g.add(2, 10);
        if (c.unfreezes) {
            EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{110 * sec, 111 * sec}));
            EXPECT_EQ(g.told(), (std::vector<bool>{true, false}));
        } else {
            EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}))
                << "the frozen frames were emptied";
            EXPECT_EQ(g.told(), std::vector<bool>{true});
        }
    }
}

// The third tap's hold is on when the reports arrive. The run report is of type ignore, so it does
// not unfreeze, and the frames from before the first tap survive along with the single frozen
// signal.
TEST(CineFreeze, TapsDuringAHiccupKeepWhatTheFirstFreezeHeld) {
    // Freeze, unfreeze and freeze tapped while nothing gets through; then the stop's, the
    // run's and the second stop's reports arrive together.
    Gate g;
    g.add(3, 0);
    g.gate.onImagingHeld(true);
    g.gate.onImagingHeld(false);
    g.gate.onImagingHeld(true);
    std::thread([&] {
        g.gate.onScannerReport(report(false, driver::FreezeType::ignore));
        g.gate.onScannerReport(report(true, driver::FreezeType::ignore));
        g.gate.onScannerReport(report(false, driver::FreezeType::ignore));
    }).join();
    g.add(2, 10);
    EXPECT_TRUE(g.cine.isFrozen());
    EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}));
    EXPECT_EQ(g.told(), std::vector<bool>{true});
}

/// One step of the scanner's reports (on the driver's thread), of the page's holds and
/// releases that relay them later, and of the other freezes and runs.
struct Step {
    const char* name;
    std::function<void(CineFreeze&)> apply;
};

// The thread is joined inside the step, so the report has been handled before the next frame is
// added. The type is captured by value because the step outlives this call.
Step stopReport(driver::FreezeType type = driver::FreezeType::button) {
    return {"stop report", [type](CineFreeze& gate) {
                std::thread([&] { gate.onScannerReport(report(false, type)); }).join();
            }};
}

Step runReport(driver::FreezeType type = driver::FreezeType::button) {
    return {"run report", [type](CineFreeze& gate) {
                std::thread([&] { gate.onScannerReport(report(true, type)); }).join();
            }};
}

// The second argument marks the hold as the relay of a stop the scanner reported earlier. Without
// it the same call is the user's own freeze, which takes effect even after a newer run.
const Step relayedStop{"the page's hold at the relayed stop",
                       [](CineFreeze& gate) { gate.onImagingHeld(true, true); }};
// Makes the same call as the user's release below; the two differ in name so that a failure trace
// tells which was meant.
const Step relayedRun{"the page's release at the relayed run",
                      [](CineFreeze& gate) { gate.onImagingHeld(false); }};
const Step usersFreeze{"the user's freeze", [](CineFreeze& gate) { gate.onImagingHeld(true); }};
const Step runAnswer{"the run answer", [](CineFreeze& gate) { gate.onSequenceStarted(); }};
const Step loss{"a loss", [](CineFreeze& gate) { gate.onLinkLost(); }};

const Step release{"the user's release", [](CineFreeze& gate) { gate.onImagingHeld(false); }};

/// Steps from a live cine, and how it ends.
struct StepCase {
    const char* name;
    std::vector<Step> steps;
    bool frozen;
    /// The frames the cine ends with: frame k is added before step k, the last after all.
    std::vector<std::uint32_t> frames;
};

// Plays a case and compares the frames left. For a stop report, a run answer and a relayed stop,
// frame 0 is added live, the stop freezes, and frames 1 to 3 are dropped, so {0} remains.
void expectEnd(const StepCase& c) {
    SCOPED_TRACE(c.name);
    Gate g;
    std::uint32_t frame = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.name);
        g.add(1, frame++);
        step.apply(g.gate);
    }
    // One more frame after the last step shows whether the cine ended live or frozen.
    g.add(1, frame);
    EXPECT_EQ(g.cine.isFrozen(), c.frozen);
    std::vector<std::uint64_t> expected;
    for (const std::uint32_t k : c.frames) {
        expected.push_back((100 + k) * sec);
    }
    EXPECT_EQ(g.held(), expected);
}

// A relayed hold comes late and must not freeze a run that the scanner itself started after that
// stop. For stop, run and both relays, the stop drops frame 1, the run empties the cine, and
// frames 2, 3 and 4 stay. If the newer run was asked by the application (type ignore), the relayed
// hold does freeze, which leaves {2}. A later loss or application stop also ends the protection:
// the run answer then empties the cine, and the relayed hold freezes it with {4}.
TEST(CineFreeze, APageHoldForTheScannersStopNeverUndoesANewerRunOfItsOwn) {
    using T = driver::FreezeType;
    const std::vector<StepCase> cases{
        {"stop and run, then both relays",
         {stopReport(), runReport(), relayedStop, relayedRun},
         false,
         {2, 3, 4}},
        {"stop and its relay, then run and its relay",
         {stopReport(), relayedStop, runReport(), relayedRun},
         false,
         {3, 4}},
        {"a stationary stop and a shake, then both relays",
         {stopReport(T::stationary), runReport(T::wakeOnShake), relayedStop, relayedRun},
         false,
         {2, 3, 4}},
        {"a stationary stop and the button's run, then both relays",
         {stopReport(T::stationary), runReport(), relayedStop, relayedRun},
         false,
         {2, 3, 4}},
        {"frozen by the user: run and stop, then both relays",
         {usersFreeze, runReport(), stopReport(), relayedRun, relayedStop},
         true,
         {2}},
        {"frozen by the user: run and its relay, then stop and its relay",
         {usersFreeze, runReport(), relayedRun, stopReport(), relayedStop},
         true,
         {2, 3}},
        {"three presses, then their relays",
         {stopReport(), runReport(), stopReport(), relayedStop, relayedRun, relayedStop},
         true,
         {2}},
        {"three presses, the first relay between",
         {stopReport(), runReport(), relayedStop, stopReport(), relayedRun, relayedStop},
         true,
         {2, 3}},
        {"a stop relayed after a run asked by the application",
         {stopReport(), runReport(T::ignore), relayedStop},
         true,
         {2}},
        {"a stop relayed after a run answer", {stopReport(), runAnswer, relayedStop}, true, {0}},
        {"a stop relayed after a run answer, released before it",
         {stopReport(), relayedRun, runAnswer, relayedStop},
         true,
         {3}},
        {"a stop report of the application's own after the run",
         {stopReport(), runReport(), stopReport(T::ignore), runAnswer, relayedStop},
         true,
         {4}},
        {"a loss after the run",
         {stopReport(), runReport(), loss, runAnswer, relayedStop},
         true,
         {4}},
        {"the user's freeze after the run", {stopReport(), runReport(), usersFreeze}, true, {2}},
    };
    for (const StepCase& c : cases) {
        expectEnd(c);
    }
}

// The answer to a run request can arrive after the scanner has already stopped that run by button
// or by itself. In the first case the ignore run empties the cine, frame 3 is taken, the button's
// stop freezes, and the late answer changes nothing, so {3} remains. A stop of type ignore, or a
// release after the button's stop, lets the answer unfreeze.
TEST(CineFreeze, TheRunAnswerNeverUndoesANewerStopOfTheScannersOwn) {
    using T = driver::FreezeType;
    const std::vector<StepCase> cases{
        {"the button stops the short run before the answer",
         {usersFreeze, release, runReport(T::ignore), stopReport(), runAnswer, relayedStop},
         true,
         {3}},
        {"a stationary freeze stops the short run before the answer",
         {usersFreeze, release, runReport(T::ignore), stopReport(T::stationary), runAnswer},
         true,
         {3}},
        {"the button's stop, a release, then the answer",
         {stopReport(), release, runAnswer},
         false,
         {3}},
        {"the application's own stop, then the answer",
         {stopReport(T::ignore), runAnswer},
         false,
         {2}},
        {"a scanner that does not report the asked run",
         {usersFreeze, release, runAnswer},
         false,
         {3}},
    };
    for (const StepCase& c : cases) {
        expectEnd(c);
    }
}

} // namespace
} // namespace qov
