#include "gui/scanning/CoreUpdate.h"

#include "SessionCore.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/DroppedCalls.h"
#include "core/thread/FunctionQueue.h"
#include "gui/scanning/MetaTypes.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

using driver::Error;
using driver::ErrorType;
using test::processUntil;
using Calls = std::vector<std::string>;

class SessionInputs : public QObject {
    Q_OBJECT
signals:
    void stateChanged(Qt::ApplicationState state);
    void upToDateChanged(bool upToDate);
    void optimizationChanged(qov::connectivity::Optimization optimization);
};

struct Updating : ::testing::Test {
    explicit Updating(bool upToDate = true,
                      std::chrono::milliseconds retryDelay = std::chrono::milliseconds(20))
        : upToDate(&inputs, &SessionInputs::upToDateChanged, upToDate) {
        registerScanningTypes();
        queue = FunctionQueue::create(&target);
        update = std::make_unique<CoreUpdate>(
            [this](QString question, QString detail) {
                questions.push_back(question.toStdString() + "|" + detail.toStdString());
                return answer;
            },
            applicationState, scanner.core.get(), queue, this->upToDate, optimization, nullptr,
            retryDelay);
        QObject::connect(update.get(), &CoreUpdate::onError,
                         [this](const std::string& text) { errors.push_back(text); });
        QObject::connect(update.get(), &CoreUpdate::onSuccess, [this] { ++successes; });
        QObject::connect(update.get(), &CoreUpdate::onProbeReady,
                         [this](bool ready) { readies.push_back(ready); });
    }

    void giveScripts(bool complete = true) {
        update->setScripts(std::make_shared<const sequence::Script>(),
                           std::make_shared<const sequence::Sequences>(),
                           std::make_shared<const Probe>(),
                           std::make_shared<const UserControlsCalc>(),
                           complete ? std::make_shared<const parameter::Map>() : nullptr);
    }

    /// The driver calls made so far, once everything the update could have sent by now has
    /// reached the driver: after its timers of up to `timersMs` and its posted work.
    Calls callsSoFar(int timersMs = 0) {
        if (timersMs > 0) {
            EXPECT_TRUE(test::passTimersOf(timersMs));
        }
        test::drainEvents();
        return scanner.callsSoFar();
    }

    /// Waits until the driver was given `count` commands; returns them and forgets them.
    Calls takeCalls(std::size_t count) {
        EXPECT_TRUE(processUntil([&] { return scanner.driver->calls().size() >= count; }));
        test::drainEvents();
        const Calls calls = scanner.driver->calls();
        scanner.driver->clearCalls();
        return calls;
    }

    /// A complete upload that succeeds, with its imaging commands consumed.
    void becomeReady() {
        giveScripts();
        ASSERT_EQ(takeCalls(3), (Calls{"upload", "allowed 1", "run"}));
        ASSERT_TRUE(update->probeReady().get());
    }

    void reportFreeze(driver::FreezeType type, bool running) {
        FreezeInfo info;
        info.type = type;
        info.running = running;
        std::thread([&] { scanner.driver->freezeSignal()(info); }).join();
        test::drainEvents();
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    SessionInputs inputs;
    PropertyQt<Qt::ApplicationState> applicationState{&inputs, &SessionInputs::stateChanged,
                                                      Qt::ApplicationActive};
    PropertyQt<bool> upToDate;
    PropertyQt<connectivity::Optimization> optimization{
        &inputs, &SessionInputs::optimizationChanged, connectivity::Optimization::bandSearch};
    test::SessionCore scanner;
    std::unique_ptr<CoreUpdate> update;
    std::vector<std::string> questions;
    bool answer = true;
    std::vector<std::string> errors;
    int successes = 0;
    std::vector<bool> readies;
};

TEST_F(Updating, NothingIsUploadedUntilAllFiveInputsArriveThenImagingIsAllowedAndRun) {
    giveScripts(false);
    giveScripts();
    EXPECT_EQ(takeCalls(3), (Calls{"upload", "allowed 1", "run"}));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(readies, std::vector<bool>{true});
    EXPECT_EQ(update->runState(), 1);
}

TEST_F(Updating, AMissingInputStopsTheRunningSetAndMakesTheProbeUnreadyWithoutAnUpload) {
    becomeReady();
    giveScripts(false);
    EXPECT_EQ(readies, (std::vector<bool>{true, false}));
    // The scanner does not go on imaging a set that was withdrawn.
    EXPECT_EQ(takeCalls(1), (Calls{"stop"}));
    EXPECT_EQ(update->runState(), 0);
    // A second missing input finds it stopped already.
    giveScripts(false);
    EXPECT_TRUE(callsSoFar().empty());
    // Only the next complete set is uploaded, and runs.
    giveScripts();
    EXPECT_EQ(takeCalls(3), (Calls{"upload", "allowed 1", "run"}));
    EXPECT_EQ(readies, (std::vector<bool>{true, false, true}));
}

TEST_F(Updating, AMissingInputWhileHeldSendsNoStop) {
    becomeReady();
    update->setImagingHeld(true);
    EXPECT_EQ(takeCalls(1), (Calls{"stop"}));
    giveScripts(false);
    EXPECT_TRUE(callsSoFar().empty());
    giveScripts();
    EXPECT_EQ(takeCalls(2), (Calls{"upload", "allowed 1"}));
}

TEST_F(Updating, OfTwoQuickUploadsTheSupersededOneStaysSilent) {
    scanner.driver->setReply("sendScripts", test::FakeDriver::Reply::hold);
    giveScripts();
    ASSERT_TRUE(processUntil([&] { return scanner.driver->held("sendScripts") == 1; }));
    // The core runs one upload; of the two that wait behind it only the newer is sent.
    giveScripts();
    giveScripts();
    scanner.driver->answer("sendScripts");
    ASSERT_TRUE(processUntil([&] { return scanner.driver->held("sendScripts") == 1; }));
    scanner.driver->answer("sendScripts");
    ASSERT_TRUE(processUntil([&] { return successes == 2; }));
    test::drainEvents();
    const Calls calls = scanner.driver->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "upload"), 2);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(successes, 2);
}

TEST_F(Updating, AFailedUploadIsReportedAndRetriedOnceLater) {
    scanner.driver->setError("sendScripts", Error(ErrorType::failed, "no memory"));
    giveScripts();
    ASSERT_TRUE(processUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front(), "Failed to load scripts: Operation failed (no memory)");
    EXPECT_TRUE(update->retryPending());
    EXPECT_EQ(scanner.driver->calls(), Calls{"upload"});

    // The retry uploads the inputs held then; once it succeeds the scanner is ready.
    scanner.driver->setError("sendScripts", boost::none);
    ASSERT_TRUE(processUntil([&] { return successes == 1; }));
    EXPECT_EQ(takeCalls(4), (Calls{"upload", "upload", "allowed 1", "run"}));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Updating, AProbeThatIsNoLongerUpToDateStopsThePendingRetry) {
    scanner.driver->setError("sendScripts", Error(ErrorType::failed, "no memory"));
    giveScripts();
    ASSERT_TRUE(processUntil([&] { return update->retryPending(); }));
    upToDate.set(false);
    EXPECT_FALSE(update->retryPending());
    // A newer set starts no upload either while the probe is out of date.
    giveScripts();
    EXPECT_FALSE(update->retryPending());
    EXPECT_EQ(callsSoFar(5 * 20), Calls{"upload"}); // five retry periods passed
}

TEST_F(Updating, TheApplicationStateAndThePageDriveImaging) {
    becomeReady();
    applicationState.set(Qt::ApplicationSuspended);
    EXPECT_EQ(takeCalls(2), (Calls{"allowed 0", "stop"}));
    applicationState.set(Qt::ApplicationActive);
    EXPECT_EQ(takeCalls(2), (Calls{"allowed 1", "run"}));
    // Leaving the page only withholds permission; the sequence is left as it is.
    update->onScanningPageActive(false);
    EXPECT_EQ(takeCalls(1), (Calls{"allowed 0"}));
    update->onScanningPageActive(false);
    update->setImagingHeld(true);
    EXPECT_EQ(takeCalls(1), (Calls{"stop"}));
}

TEST_F(Updating, TheRunStateFollowsFreezeReports) {
    becomeReady();
    QSignalSpy reports(update.get(), &CoreUpdate::onProbeRunStop);
    reportFreeze(driver::FreezeType::button, false);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0).at(0).value<FreezeInfo>().type, driver::FreezeType::button);
    EXPECT_EQ(update->runState(), 0);
    // Holding wants the stopped state the scanner already reported: nothing is sent.
    update->setImagingHeld(true);
    test::drainEvents();
    EXPECT_TRUE(scanner.driver->calls().empty());
    update->setImagingHeld(false);
    EXPECT_EQ(takeCalls(1), (Calls{"run"}));
}

TEST_F(Updating, AReportOfTypeIgnoreAnswersARequestAndLeavesTheRunState) {
    // Freeze and unfreeze tapped before the scanner answered: its late report of the stop
    // must not stand for the run asked since, or the next freeze would send nothing.
    becomeReady();
    QSignalSpy reports(update.get(), &CoreUpdate::onProbeRunStop);
    update->setImagingHeld(true);
    update->setImagingHeld(false);
    EXPECT_EQ(takeCalls(2), (Calls{"stop", "run"}));
    reportFreeze(driver::FreezeType::ignore, false);
    EXPECT_EQ(reports.size(), 1) << "the report is still relayed";
    EXPECT_EQ(update->runState(), 1);
    update->setImagingHeld(true);
    EXPECT_EQ(takeCalls(1), (Calls{"stop"}));
    // And the mirror: a late run report leaves the stop asked since.
    reportFreeze(driver::FreezeType::ignore, true);
    EXPECT_EQ(update->runState(), 0);
    update->setImagingHeld(false);
    EXPECT_EQ(takeCalls(1), (Calls{"run"}));
}

TEST_F(Updating, TheThirdDismissalAsksOnceAndANoStartsCountingAgain) {
    update->dismissWifi();
    update->dismissWifi();
    EXPECT_TRUE(questions.empty());
    answer = false;
    update->dismissWifi();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front(),
              "Would you like to ignore these messages for the rest of the scanning session?|");
    // The no reset the count: three more are needed before the next question.
    answer = true;
    update->dismissWifi();
    update->dismissWifi();
    EXPECT_EQ(questions.size(), 1u);
    update->dismissWifi();
    update->dismissWifi();
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(Updating, PoorNetworkFreezesSetTheirFlagsUntilTheUserIgnoresThem) {
    QSignalSpy poorAp(update.get(), &CoreUpdate::poorApChanged);
    QSignalSpy ignored(update.get(), &CoreUpdate::poorNetworkIgnored);
    reportFreeze(driver::FreezeType::poorAp, false);
    reportFreeze(driver::FreezeType::poorAp, false);
    EXPECT_EQ(poorAp.size(), 1);
    EXPECT_TRUE(update->poorAp());
    for (int i = 0; i < 3; ++i) {
        update->dismissWifi();
    }
    reportFreeze(driver::FreezeType::poorWifi, false);
    reportFreeze(driver::FreezeType::poorAp, false);
    EXPECT_EQ(ignored.size(), 2);
    EXPECT_FALSE(update->poorWifi());
}

TEST_F(Updating, RunCompletionsClearTheSixFlagsAndStopsNever) {
    becomeReady();
    const std::vector<driver::FreezeType> reasons{
        driver::FreezeType::stationary,  driver::FreezeType::noContact,
        driver::FreezeType::wakeOnShake, driver::FreezeType::voltageError,
        driver::FreezeType::poorAp,      driver::FreezeType::poorWifi};
    const auto raise = [&] {
        for (const auto reason : reasons) {
            reportFreeze(reason, true);
        }
    };
    const auto flags = [&] {
        return std::vector<bool>{update->stationary(),   update->noContact(), update->wakeOnShake(),
                                 update->voltageError(), update->poorAp(),    update->poorWifi()};
    };
    raise();
    ASSERT_EQ(flags(), std::vector<bool>(6, true));
    update->setImagingHeld(true);
    EXPECT_EQ(takeCalls(1), Calls{"stop"});
    EXPECT_EQ(flags(), std::vector<bool>(6, true));

    QSignalSpy stationary(update.get(), &CoreUpdate::stationaryChanged);
    update->setImagingHeld(false);
    EXPECT_EQ(takeCalls(1), Calls{"run"});
    EXPECT_EQ(flags(), std::vector<bool>(6, false));
    ASSERT_EQ(stationary.size(), 1);
    EXPECT_FALSE(stationary.at(0).at(0).toBool());

    // A failed run clears them too.
    raise();
    scanner.driver->setError("runStopSequence", Error(ErrorType::timeout, "late"));
    update->setImagingHeld(true);
    takeCalls(1);
    ASSERT_TRUE(processUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors.back(), "Unable to stop sequence: Operation timed out (late)");
    EXPECT_EQ(flags(), std::vector<bool>(6, true));
    update->setImagingHeld(false);
    takeCalls(1);
    ASSERT_TRUE(processUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors.back(), "Unable to start sequence: Operation timed out (late)");
    EXPECT_EQ(flags(), std::vector<bool>(6, false));
    EXPECT_EQ(update->runState(), 2);
}

TEST_F(Updating, CommandFailuresCarryTheirPrefixes) {
    becomeReady();
    scanner.driver->failCommand("allowed", Error(ErrorType::failed, "a"));
    scanner.driver->failCommand("optimize", Error(ErrorType::failed, "b"));
    scanner.driver->setError("cancelShutdown", Error(ErrorType::failed, "c"));
    QSignalSpy optimizing(update.get(), &CoreUpdate::optimizingWifi);

    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { update->onScanningPageActive(false); },
         "Unable to set scanning allowable: Operation failed (a)"},
        {[&] { update->stopProbeSleep(); }, "Unable to cancel shutdown: Operation failed (c)"},
        {[&] { update->optimizeWifi(); }, "Unable to optimize channel: Operation failed (b)"},
        {[&] { update->debugNetwork(); }, "Unable to debug network: Operation failed (b)"},
    };
    for (const auto& [call, text] : cases) {
        const std::size_t before = errors.size();
        call();
        ASSERT_TRUE(processUntil([&] { return errors.size() == before + 1; })) << text;
        EXPECT_EQ(errors.back(), text);
    }
    EXPECT_EQ(optimizing.size(), 1);
    EXPECT_EQ(scanner.driver->calls(),
              (Calls{"allowed 0", "cancel shutdown", "optimize 1", "optimize 3"}));
}

TEST_F(Updating, TheOptimisationFollowsItsInput) {
    optimization.set(connectivity::Optimization::dfs);
    update->optimizeWifi();
    EXPECT_EQ(takeCalls(1), Calls{"optimize 2"});
}

TEST_F(Updating, AFreezeReportPostedBeforeDestructionIsDropped) {
    FreezeInfo info;
    info.type = driver::FreezeType::noContact;
    std::thread([&] { scanner.driver->freezeSignal()(info); }).join();
    const unsigned dropped = qov::detail::droppedCalls<CoreUpdate>.load();
    update.reset();
    test::drainEvents();
    // The queue outlives the update: the report runs and must find no update to report to.
    EXPECT_EQ(qov::detail::droppedCalls<CoreUpdate>.load(), dropped + 1);
}

// The scanner holds its run and stop answers until the test gives them, in order.
enum class Do { hold, release, background, answerRun, answerStop };
struct RunCase {
    const char* name;
    bool runFails;
    std::vector<Do> steps;
    std::vector<int> told; ///< the runs told after each answer, in order
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

struct RunAnswers : Updating, ::testing::WithParamInterface<RunCase> {
    RunAnswers() { scanner.driver->setReply("runStopSequence", test::FakeDriver::Reply::hold); }
};

// A run answered without error tells that the scanner runs, only while imaging is still
// wanted: no hold, no background and no stop sent since that run.
TEST_P(RunAnswers, TellThatTheScannerRunsOnlyWhileImagingIsStillWanted) {
    const RunCase& c = GetParam();
    if (c.runFails) {
        scanner.driver->setError("runStopSequence", Error(ErrorType::failed, "no"));
    }
    QSignalSpy told(update.get(), &CoreUpdate::onSequenceStarted);
    becomeReady();
    std::vector<int> seen;
    for (const Do step : c.steps) {
        switch (step) {
        case Do::hold:
            update->setImagingHeld(true);
            break;
        case Do::release:
            update->setImagingHeld(false);
            break;
        case Do::background:
            applicationState.set(Qt::ApplicationSuspended);
            break;
        case Do::answerRun:
        case Do::answerStop:
            // A run's answer, whatever it is, clears the reason flags: raised, they tell when
            // it was handled.
            update->setStationary(true);
            ASSERT_TRUE(processUntil([&] { return scanner.driver->held("runStopSequence") > 0; }));
            ASSERT_TRUE(scanner.driver->answer("runStopSequence"));
            if (step == Do::answerRun) {
                ASSERT_TRUE(processUntil([&] { return !update->stationary(); }));
            } else {
                test::drainEvents();
            }
            seen.push_back(told.count());
            break;
        }
    }
    EXPECT_EQ(seen, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, RunAnswers,
    ::testing::Values(
        RunCase{"the run answered", false, {Do::answerRun}, {1}},
        RunCase{"the run failed", true, {Do::answerRun}, {0}},
        RunCase{"held before the answer", false, {Do::hold, Do::answerRun, Do::answerStop}, {0, 0}},
        RunCase{"in the background before the answer",
                false,
                {Do::background, Do::answerRun, Do::answerStop},
                {0, 0}},
        RunCase{"held and released before the first answer",
                false,
                {Do::hold, Do::release, Do::answerRun, Do::answerStop, Do::answerRun},
                {0, 0, 1}}));

// What the controller sends when a request in flight is crossed by what the scanner did of its
// own, by another request, by an error or by a change of readiness. Run and stop answers are
// held until a step gives the oldest one.
enum class Cross {
    hold,
    release,
    ownRun,     ///< the scanner's button runs it
    ownStop,    ///< the scanner's button stops it
    ignoreRun,  ///< a report of a run asked earlier
    ignoreStop, ///< a report of a stop asked earlier
    answer,
    failNext, ///< later run and stop requests fail
    withdraw, ///< an input of the set goes missing: the probe is unready
    supply,   ///< the whole set again: uploaded, ready
    out,      ///< the probe is no longer up to date
    in,       ///< up to date again: uploaded, ready
};
struct CrossStep {
    Cross act;
    Calls sent;   ///< the runs and stops it sends
    int runState; ///< afterwards
};
struct Crossing {
    const char* name;
    std::vector<CrossStep> steps;
};

void PrintTo(const Crossing& c, std::ostream* os) {
    *os << c.name;
}

struct Crossings : Updating, ::testing::WithParamInterface<Crossing> {
    void act(Cross what) {
        switch (what) {
        case Cross::hold:
            update->setImagingHeld(true);
            break;
        case Cross::release:
            update->setImagingHeld(false);
            break;
        case Cross::ownRun:
        case Cross::ownStop:
            reportFreeze(driver::FreezeType::button, what == Cross::ownRun);
            break;
        case Cross::ignoreRun:
        case Cross::ignoreStop:
            reportFreeze(driver::FreezeType::ignore, what == Cross::ignoreRun);
            break;
        case Cross::answer:
            ASSERT_TRUE(processUntil([&] { return scanner.driver->held("runStopSequence") > 0; }));
            ASSERT_TRUE(scanner.driver->answer("runStopSequence"));
            break;
        case Cross::failNext:
            scanner.driver->setError("runStopSequence", Error(ErrorType::failed, "busy"));
            break;
        case Cross::withdraw:
            giveScripts(false);
            break;
        case Cross::supply:
        case Cross::in:
            if (what == Cross::supply) {
                giveScripts();
            } else {
                upToDate.set(true);
            }
            // The upload is answered on the core's worker: ready once its answer is handled.
            ASSERT_TRUE(processUntil([&] { return update->probeReady().get(); }));
            break;
        case Cross::out:
            upToDate.set(false);
            break;
        }
    }

    /// The runs and stops sent since the last call, once what was set going has arrived.
    Calls runsAndStops() {
        const Calls all = callsSoFar();
        scanner.driver->clearCalls();
        Calls sent;
        std::copy_if(all.begin(), all.end(), std::back_inserter(sent),
                     [](const std::string& call) { return call == "run" || call == "stop"; });
        return sent;
    }
};

// The answer to the newest request is the scanner's state: a report of the scanner's own that
// crossed it costs at most one more request, and the page's release or the next readiness
// then sends what is wanted. Older answers, errors and reports of type "ignore" change nothing
// beyond it.
TEST_P(Crossings, TheNewestAnswerIsTheScannersState) {
    becomeReady();
    scanner.driver->setReply("runStopSequence", test::FakeDriver::Reply::hold);
    const std::vector<CrossStep>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(act(steps[i].act));
        EXPECT_EQ(runsAndStops(), steps[i].sent);
        EXPECT_EQ(update->runState(), steps[i].runState);
    }
    EXPECT_EQ(scanner.driver->held("runStopSequence"), 0u);
}

const Calls none;
const Calls run{"run"};
const Calls stop{"stop"};

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, Crossings,
    ::testing::Values(
        Crossing{"a stop crossed by a run of the scanner's own: one run, at the release",
                 {{Cross::hold, stop, 0},
                  {Cross::ownRun, none, 1},
                  {Cross::answer, none, 0},
                  {Cross::release, run, 1},
                  {Cross::answer, none, 1}}},
        Crossing{"a run crossed by a stop of the scanner's own: one stop",
                 {{Cross::hold, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::release, run, 1},
                  {Cross::ownStop, none, 0},
                  {Cross::hold, none, 0},
                  {Cross::answer, stop, 0},
                  {Cross::answer, none, 0}}},
        Crossing{"a run crossed by a stop of the scanner's own while imaging is wanted runs",
                 {{Cross::hold, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::release, run, 1},
                  {Cross::ownStop, none, 0},
                  {Cross::answer, none, 1},
                  {Cross::hold, stop, 0},
                  {Cross::answer, none, 0}}},
        Crossing{"an older answer changes nothing, the newest is the state",
                 {{Cross::hold, stop, 0},
                  {Cross::release, run, 1},
                  {Cross::ownStop, none, 0},
                  {Cross::answer, none, 0},
                  {Cross::answer, none, 1},
                  {Cross::hold, stop, 0},
                  {Cross::answer, none, 0}}},
        Crossing{"a failing run is asked once, and nothing after its error",
                 {{Cross::hold, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::failNext, none, 0},
                  {Cross::release, run, 1},
                  {Cross::answer, none, 2}}},
        Crossing{"a run answered while not ready: the readiness sends the stop then wanted",
                 {{Cross::hold, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::release, run, 1},
                  {Cross::ownStop, none, 0},
                  {Cross::hold, none, 0},
                  {Cross::withdraw, none, 0},
                  {Cross::answer, none, 2},
                  {Cross::supply, stop, 0},
                  {Cross::answer, none, 0}}},
        Crossing{"a run of the scanner's own while not ready: the readiness sends the run",
                 {{Cross::withdraw, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::ownRun, none, 2},
                  {Cross::supply, run, 1},
                  {Cross::answer, none, 1}}},
        Crossing{"a stop of the scanner's own while not ready is the state",
                 {{Cross::withdraw, stop, 0},
                  {Cross::answer, none, 0},
                  {Cross::ownRun, none, 2},
                  {Cross::ownStop, none, 0},
                  {Cross::hold, none, 0},
                  {Cross::supply, none, 0}}},
        Crossing{"reports of type ignore change the state at no time",
                 {{Cross::hold, stop, 0},
                  {Cross::ignoreRun, none, 0},
                  {Cross::answer, none, 0},
                  {Cross::release, run, 1},
                  {Cross::ignoreStop, none, 1},
                  {Cross::answer, none, 1},
                  {Cross::out, none, 2},
                  {Cross::hold, none, 2},
                  {Cross::ignoreStop, none, 2},
                  {Cross::ignoreRun, none, 2},
                  {Cross::in, stop, 0},
                  {Cross::answer, none, 0}}}),
    [](const ::testing::TestParamInfo<Crossing>& info) {
        return "Crossing" + std::to_string(info.index);
    });

struct UpdatingOutOfDate : Updating {
    UpdatingOutOfDate() : Updating(false) {}
};

TEST_F(UpdatingOutOfDate, TheProbeComingUpToDateUploadsWhatIsHeld) {
    giveScripts();
    EXPECT_TRUE(callsSoFar().empty());
    scanner.driver->clearCalls();
    upToDate.set(true);
    EXPECT_EQ(takeCalls(3), (Calls{"upload", "allowed 1", "run"}));
    // Going out of date again: unready, and no stop is sent.
    upToDate.set(false);
    test::drainEvents();
    EXPECT_EQ(readies, (std::vector<bool>{true, false}));
    EXPECT_TRUE(scanner.driver->calls().empty());
}

// One order of events around uploads that the scanner holds until they are answered.
enum class Act { send, sendMissing, out, in, answer, failNext, succeedNext };
struct Step {
    Act act;
    int uploads;        ///< uploads the driver is given meanwhile
    Calls imaging;      ///< the other commands, in order
    bool ready;         ///< the probe's readiness afterwards
    bool retry = false; ///< whether a retry waits afterwards
};
struct Order {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Order& order, std::ostream* os) {
    *os << order.name;
}

// A failed upload waits longer for its retry than any order takes.
struct UpdatingWhileUploadsWait : Updating, ::testing::WithParamInterface<Order> {
    UpdatingWhileUploadsWait() : Updating(true, std::chrono::hours(1)) {
        scanner.driver->setReply("sendScripts", test::FakeDriver::Reply::hold);
    }

    void act(Act what) {
        switch (what) {
        case Act::send:
            giveScripts();
            break;
        case Act::sendMissing:
            giveScripts(false);
            break;
        case Act::out:
            upToDate.set(false);
            break;
        case Act::in:
            upToDate.set(true);
            break;
        case Act::answer: {
            const int answered = successes + static_cast<int>(errors.size());
            // The driver thread records an upload before it holds its answer.
            ASSERT_TRUE(processUntil([&] { return scanner.driver->held("sendScripts") > 0; }));
            ASSERT_TRUE(scanner.driver->answer("sendScripts"));
            ASSERT_TRUE(processUntil(
                [&] { return successes + static_cast<int>(errors.size()) > answered; }));
            break;
        }
        case Act::failNext:
            scanner.driver->setError("sendScripts", Error(ErrorType::failed, "busy"));
            break;
        case Act::succeedNext:
            scanner.driver->setError("sendScripts", boost::none);
            break;
        }
    }
};

// Imaging starts after the last upload that succeeded since the probe was last unready (out
// of date, or an input missing), whatever order the answers and changes come in.
TEST_P(UpdatingWhileUploadsWait, ImagingStartsAfterTheLastUploadSinceTheProbeWasUnready) {
    const auto uploads = [](const Calls& calls) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), "upload"));
    };
    std::size_t seen = 0;
    const auto fresh = [&] {
        const Calls all = scanner.driver->calls();
        return Calls(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    };
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        act(step.act);
        ASSERT_TRUE(processUntil([&] {
            const Calls calls = fresh();
            return uploads(calls) >= step.uploads &&
                   calls.size() >= step.imaging.size() + static_cast<std::size_t>(step.uploads);
        }));
        test::drainEvents();
        const Calls calls = fresh();
        seen += calls.size();
        Calls imaging;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(imaging),
                     [](const std::string& call) { return call != "upload"; });
        EXPECT_EQ(uploads(calls), step.uploads);
        EXPECT_EQ(imaging, step.imaging);
        EXPECT_EQ(update->probeReady().get(), step.ready);
        EXPECT_EQ(update->retryPending(), step.retry);
    }
    EXPECT_EQ(scanner.driver->held("sendScripts"), 0u);
}

const Calls allowAndRun{"allowed 1", "run"};

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, UpdatingWhileUploadsWait,
    ::testing::Values(
        Order{"a success that arrives while the probe is out of date",
              {{Act::send, 1, {}, false},
               {Act::out, 0, {}, false},
               {Act::answer, 0, {}, false},
               {Act::in, 1, {}, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"a success sent before the probe went out of date that arrives once it is back",
              {{Act::send, 1, {}, false},
               {Act::out, 0, {}, false},
               {Act::in, 0, {}, false},
               {Act::answer, 1, {}, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"a failure that arrives while the probe is out of date",
              {{Act::failNext, 0, {}, false},
               {Act::send, 1, {}, false},
               {Act::out, 0, {}, false},
               {Act::succeedNext, 0, {}, false},
               {Act::answer, 0, {}, false},
               {Act::in, 1, {}, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"a failure sent before the probe went out of date that arrives once it is back",
              {{Act::failNext, 0, {}, false},
               {Act::send, 1, {}, false},
               {Act::out, 0, {}, false},
               {Act::in, 0, {}, false},
               {Act::succeedNext, 0, {}, false},
               {Act::answer, 1, {}, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"a success that arrives after an input went missing",
              {{Act::send, 1, {}, false},
               {Act::sendMissing, 0, {}, false},
               {Act::answer, 0, {}, false},
               {Act::send, 1, {}, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"a failure while the probe stays up to date waits for its retry",
              {{Act::failNext, 0, {}, false},
               {Act::send, 1, {}, false},
               {Act::answer, 0, {}, false, true},
               {Act::succeedNext, 0, {}, false, true},
               {Act::send, 1, {}, false, false},
               {Act::answer, 0, allowAndRun, true}}},
        Order{"an older upload's success while the probe stays up to date",
              {{Act::send, 1, {}, false},
               {Act::send, 0, {}, false},
               {Act::answer, 1, allowAndRun, true},
               {Act::answer, 0, {}, true}}}),
    [](const ::testing::TestParamInfo<Order>& info) {
        return "Order" + std::to_string(info.index);
    });

} // namespace
} // namespace qov

#include "CoreUpdateTest.moc"
