/*
 * Drives the engine from the test thread and checks what it publishes, in which order and how
 * often. A calculate call leads to newInput and, if a value comes out, to newResult; setExam looks
 * up the tables of each session and can lead to newEquationOutputs. The work runs on other
 * threads, so the tests process events until a condition holds, hold a calculation at a gate to
 * force an order, and use weak pointers to calculator lists to see when a job has ended. Absence
 * is shown by sending a later marker measurement and waiting for its result.
 */
#include "gui/measure/calculation/Engine.h"

#include "core/testsupport/CountingQueue.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/DroppedCalls.h"
#include "gui/measure/tests/MeasureFixtures.h"
#include "gui/workflow/Workflow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qov::measure {
namespace {

using qov::test::processUntil;

// Returns the first x as the value, so the number given to line can be read back from a result and
// tells which input it came from.
boost::optional<Quantity> firstX(const InputQ& input, const std::vector<QPointF>& points) {
    return Quantity{points.front().x(), input.units.x};
}

// For peaks of 100 and 40 this gives 0.6. The result has no unit.
boost::optional<Quantity> resistiveIndex(const InputQ&, const std::vector<QPointF>& first,
                                         const std::vector<QPointF>& second) {
    return Quantity{(first.front().y() - second.front().y()) / first.front().y(), boost::none};
}

boost::optional<Quantity> throws(const InputQ&, const std::vector<QPointF>&) {
    throw std::runtime_error("no value here");
}

boost::optional<Quantity> noValue(const InputQ&, const std::vector<QPointF>&) {
    return boost::none;
}

CalcListPtr distanceList(SingleFunction f = &firstX) {
    return std::make_shared<const std::vector<CalcEntry>>(std::vector<CalcEntry>{
        {"line 1", {}, "", {{OutputType::distance, Calculator::distance, f}}, {}}});
}

// Holds the calculation of a line at x = 1 until the test opens it.
struct Gate {
    // Guards both flags. The test thread and the held worker wait on the same condition variable,
    // each for its own flag, hence notify_all.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // Must run before the job that is to be held is queued; a flag left open by an earlier round
    // would let it pass.
    void reset() {
        const std::lock_guard<std::mutex> lock(mutex);
        entered = false;
        open = false;
    }
    void release() {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Gives up after ten seconds and returns false, so a job that never starts fails the test and
    // does not hang it.
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
};
// Shared at namespace scope because the calculators are plain functions with no object to carry
// it.
Gate gate;

boost::optional<Quantity> heldAtOne(const InputQ& input, const std::vector<QPointF>& points) {
    // Just x = 1 is held. An input with x = 2 runs through the same calculator at once and can
    // overtake it.
    if (points.front().x() == 1) {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.changed.notify_all();
        // Waiting releases the mutex, so the test can see entered and later set open. The
        // predicate also covers a gate opened before the wait begins.
        gate.changed.wait(lock, [] { return gate.open; });
    }
    return firstX(input, points);
}

// Two points with the same x, so firstX gives x whatever the second one is.
std::vector<PlacedPrimitive> line(double x) {
    return {{"line 1", "", 0, {{x, 0}, {x, 1}}}};
}

// A stored measurement with one value, filed under instance 0 of the group that examOf puts in its
// exam.
exam::Measurement distance(const char* tag, double value, UnitType unit) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.tag = QString(tag);
    m.group = exam::GroupRef{"prevoid", 0};
    m.labels = {{"line 1", "A", {{0, value, static_cast<std::int32_t>(unit)}}}};
    return m;
}

// Together these are enough for the tables to produce "Prevoid Volume", which the exam tests look
// for as the last calculation.
std::vector<exam::Measurement> threeDistances() {
    return {distance("distance 1", 2, UnitType::cm), distance("distance 2", 2, UnitType::cm),
            distance("distance 3", 2, UnitType::cm)};
}

// Members are destroyed in reverse order: the spies first, then the engine, and only then the
// tables, flags and queue. The engine's lookup function reads the fixture's members from other
// threads, so they have to be declared before it.
struct EngineTest : ::testing::Test {
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    std::shared_ptr<const workflow::Workflow> assorted = test::fixtureWorkflow("assorted");
    // Atomic, as is the counter, because the test thread sets or reads them while the engine's
    // threads look tables up.
    std::atomic<bool> tablesFail{false};
    std::atomic<int> lookups{0};
    Engine engine{queue, nullptr, [this](const QString&, const QUuid& id) {
                      // Decided before counting: once counted, a lookup's outcome is fixed.
                      const bool fail = tablesFail;
                      ++lookups;
                      if (fail) {
                          throw std::runtime_error("tables unreadable");
                      }
                      // An id other than that of the fixture's workflow gets null and so has no
                      // tables.
                      return id == assorted->id ? assorted : nullptr;
                  }};
    QSignalSpy inputs{&engine, &Engine::newInput};
    QSignalSpy results{&engine, &Engine::newResult};
    QSignalSpy equations{&engine, &Engine::newEquationOutputs};

    // The result is the second argument of the signal. An index without a recorded signal must not
    // be asked for.
    ResultPtr result(int i) const { return results.at(i).at(1).value<ResultPtr>(); }

    // Builds one session that points at the assorted workflow, so the lookup finds its tables, and
    // declares the group that distance refers to. Session ids are new on each call, so keep the
    // exam to look its session up in an update.
    std::shared_ptr<const exam::Exam> examOf(std::vector<exam::Measurement> measurements) const {
        auto exam = std::make_shared<exam::Exam>();
        exam::Session session;
        session.id = QUuid::createUuid();
        session.application = assorted->application;
        session.workflowID = assorted->id;
        session.measurements = std::move(measurements);
        exam->sessions.push_back(session);
        exam->groups = {{"Prevoid", "Pre", "prevoid", 0}};
        return exam;
    }
};

TEST_F(EngineTest, InputIsPublishedBeforeItsResultOnTheQueueThread) {
    const QUuid id = QUuid::createUuid();
    auto list = std::make_shared<const std::vector<CalcEntry>>(std::vector<CalcEntry>{
        {"velocity 1",
         QString("velocity 2"),
         "",
         {},
         {{OutputType::ratio, DoubleCalculator::resistiveIndex, &resistiveIndex}}}});
    engine.calculate(id, "RI", boost::none, boost::none, ContextType::spectrum,
                     {UnitType::ms, UnitType::cmPerS},
                     {{"velocity 1", "", 6, {{0, 100}}}, {"velocity 2", "", 6, {{0, 40}}}}, list);
    EXPECT_EQ(inputs.count(), 0); // nothing is emitted inside the call
    // Delivery needs this thread's event loop, which runs while processUntil waits. When the
    // result is there, the input has to have arrived already, and exactly once.
    ASSERT_TRUE(processUntil([&] { return results.count() == 1; }));
    ASSERT_EQ(inputs.count(), 1);
    EXPECT_EQ(inputs.at(0).at(0).value<ContextType>(), ContextType::spectrum);
    EXPECT_EQ(inputs.at(0).at(1).value<InputQPtr>()->id, id);
    const ResultPtr r = result(0);
    EXPECT_EQ(r->id, id);
    EXPECT_EQ(r->label, "RI");
    ASSERT_EQ(r->outputs.size(), 1u);
    EXPECT_EQ(r->outputs[0].name, "resistive index(velocity 1,velocity 2)");
    EXPECT_EQ(r->outputs[0].label, "A");
}

TEST_F(EngineTest, SingleValuesTakeTheUnitsOfTheTablesOfTheirGroup) {
    // An exam without measurements is enough: its session names the workflow whose tables set the
    // units.
    engine.setExam(examOf({}));
    const exam::GroupRef prevoid{"prevoid", 0};
    struct Case {
        const char* name;
        boost::optional<exam::GroupRef> group;
        UnitType measured;
        UnitType published;
    };
    // In the first case 42 mm is published as 4.2 cm. The second has the same tag but no group to
    // lead it to a table, and the third is a time, which has no conversion to the table's length
    // unit.
    const std::vector<Case> cases{
        {"grouped: the table's unit", prevoid, UnitType::mm, UnitType::cm},
        {"ungrouped: no table of its own", boost::none, UnitType::mm, UnitType::mm},
        {"not a length: kept as measured", prevoid, UnitType::ms, UnitType::ms}};
    // Queued after the exam on the same strand, so the overrides are in force.
    std::map<QUuid, const Case*> byId;
    // Results may arrive in another order than the calls, so each case is found again by its id.
    // The stored pointers stay valid because the vector does not change.
    for (const Case& c : cases) {
        const QUuid id = QUuid::createUuid();
        byId[id] = &c;
        engine.calculate(id, "D1", QString("distance 1"), c.group, ContextType::bColor,
                         {c.measured, c.measured}, line(42), distanceList());
    }
    ASSERT_TRUE(processUntil([&] { return results.count() == static_cast<int>(cases.size()); }));
    for (int i = 0; i < results.count(); ++i) {
        const Case& c = *byId.at(result(i)->id);
        const Quantity& v = result(i)->outputs[0].values[0].value;
        EXPECT_TRUE(v.unit == boost::make_optional(c.published)) << c.name;
        // Converting back to the measured unit must give 42 again, which shows that the value was
        // converted along with the unit and not merely relabelled.
        EXPECT_DOUBLE_EQ(v.valueIn(c.measured), 42) << c.name;
    }
}

TEST_F(EngineTest, ExamChangesPublishTableUpdatesAndANullExamNothing) {
    const auto exam = examOf(threeDistances());
    engine.setExam(exam);
    ASSERT_TRUE(processUntil([&] { return equations.count() == 1; }));
    const UpdatePtr update = equations.at(0).at(0).value<UpdatePtr>();
    // Updates are keyed by session id, not by exam.
    const EquationUpdate& session = update->at(exam->sessions[0].id);
    ASSERT_FALSE(session.calculations.empty());
    EXPECT_EQ(session.calculations.back().label, "Prevoid Volume");

    engine.setExam(nullptr);
    // A later result marks that the null exam went through both strands' queues.
    engine.calculate(QUuid::createUuid(), "D", boost::none, boost::none, ContextType::bColor, {},
                     line(1), distanceList());
    ASSERT_TRUE(processUntil([&] { return results.count() == 1; }));
    // Runs what is still posted to this thread, so a late equation signal would be counted in the
    // next check.
    qov::test::drainEvents();
    EXPECT_EQ(equations.count(), 1);
}

TEST_F(EngineTest, ASessionWhoseTablesFailIsLeftOutAndStartsAfreshNextTime) {
    // A copy, since examOf returns a const exam and a second session has to be added.
    auto exam = std::make_shared<exam::Exam>(*examOf(threeDistances()));
    exam::Session bad = exam->sessions[0];
    bad.id = QUuid::createUuid();
    // A time filed under a distance: the averages of the tag cannot be taken.
    bad.measurements = threeDistances();
    bad.measurements.push_back(distance("distance 1", 3, UnitType::ms));
    exam->sessions.push_back(bad);
    const QUuid good = exam->sessions[0].id;

    engine.setExam(exam);
    ASSERT_TRUE(processUntil([&] { return equations.count() == 1; }));
    UpdatePtr update = equations.at(0).at(0).value<UpdatePtr>();
    // The failure stays within its session: the update is still published, with the good one in
    // it.
    EXPECT_EQ(update->count(good), 1u);
    EXPECT_EQ(update->count(bad.id), 0u);

    // The time is deleted outright. A state kept from the failed update would still hold its
    // sample and fail again.
    auto fixed = std::make_shared<exam::Exam>(*exam);
    // Takes away the time that was pushed last and leaves the three distances. The change is made
    // on a further copy, because the engine was handed the earlier exam.
    fixed->sessions[1].measurements.pop_back();
    engine.setExam(fixed);
    ASSERT_TRUE(processUntil([&] { return equations.count() == 2; }));
    update = equations.at(1).at(0).value<UpdatePtr>();
    ASSERT_EQ(update->count(bad.id), 1u);
    ASSERT_FALSE(update->at(bad.id).calculations.empty());
    EXPECT_EQ(update->at(bad.id).calculations.back().label, "Prevoid Volume");
}

TEST_F(EngineTest, TablesThatFailedToLoadAreLoadedAgainForTheNextExam) {
    const auto exam = examOf(threeDistances());
    tablesFail = true;
    engine.setExam(exam);
    // Both strands looked the tables up and failed.
    ASSERT_TRUE(processUntil([&] { return lookups == 2; }));

    tablesFail = false;
    // The same exam object is passed again, so a failed load is retried even though nothing in the
    // exam changed.
    engine.setExam(exam);
    engine.calculate(QUuid::createUuid(), "D1", QString("distance 1"), exam::GroupRef{"prevoid", 0},
                     ContextType::bColor, {UnitType::mm, UnitType::mm}, line(42), distanceList());
    ASSERT_TRUE(processUntil([&] { return results.count() == 1 && equations.count() == 1; }));
    EXPECT_TRUE(result(0)->outputs[0].values[0].value.unit == boost::make_optional(UnitType::cm));
    EXPECT_EQ(equations.at(0).at(0).value<UpdatePtr>()->count(exam->sessions[0].id), 1u);
    // Loaded once more, then shared by both strands.
    EXPECT_EQ(lookups, 3);
}

// The second job uses an ordinary calculator, and its result is the only one to arrive, so the
// exception ended neither the worker nor the engine.
TEST_F(EngineTest, AThrowingCalculatorPublishesNothingAndLeavesTheEngineWorking) {
    engine.calculate(QUuid::createUuid(), "bad", boost::none, boost::none, ContextType::bColor, {},
                     line(1), distanceList(&throws));
    engine.calculate(QUuid::createUuid(), "good", boost::none, boost::none, ContextType::bColor, {},
                     line(1), distanceList());
    ASSERT_TRUE(processUntil([&] { return results.count() == 1; }));
    EXPECT_EQ(result(0)->label, "good");
}

TEST_F(EngineTest, AnOlderResultOfAMeasurementThatCompletesLateIsDropped) {
    gate.reset();
    // Opened on every way out, or the engine would wait for the held worker.
    const std::unique_ptr<Gate, void (*)(Gate*)> opener(&gate, [](Gate* g) { g->release(); });
    const QUuid id = QUuid::createUuid();
    CalcListPtr olderList = distanceList(&heldAtOne);
    // The list is moved into the call below, so the test keeps no owner of its own and the weak
    // pointer expires when the engine lets go.
    const std::weak_ptr<const std::vector<CalcEntry>> olderJob = olderList;
    engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(1),
                     std::move(olderList));
    // Without this wait the newer input could start first and nothing would be held, so no
    // overtaking would take place.
    ASSERT_TRUE(gate.waitEntered());
    engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(2),
                     distanceList(&heldAtOne));
    // The single result comes from x = 2 while the older job still stands at the gate.
    ASSERT_TRUE(processUntil([&] { return results.count() == 1; }));

    gate.release();
    // The older job has handed its outputs to the result strand once it lets its list go.
    ASSERT_TRUE(processUntil([&] { return olderJob.expired(); }));
    // A later result of another measurement comes through that strand after them.
    const QUuid marker = QUuid::createUuid();
    engine.calculate(marker, "M", boost::none, boost::none, ContextType::bColor, {}, line(3),
                     distanceList());
    // Indexing with count - 1 is allowed here because the newer result has been received above.
    ASSERT_TRUE(processUntil([&] { return result(results.count() - 1)->id == marker; }));
    qov::test::drainEvents();

    // The newer result and the marker. A third entry would be the late value 1 of the older job.
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(result(0)->id, id);
    EXPECT_DOUBLE_EQ(result(0)->outputs[0].values[0].value.value, 2);
}

// A newer input that ends without a value (the calculator has none, throws, or there is
// nothing to calculate) completes all the same: the value of an older input of the same
// measurement that finishes later never comes back.
TEST_F(EngineTest, AnOlderResultNeverFollowsANewerInputThatEndedWithoutAValue) {
    const qov::test::LogRecords errors(log::Level::error);
    // Three ways for a newer input to end without a result. The vector owns one reference to each
    // list, which the wait inside the loop relies on.
    const std::vector<std::pair<const char*, CalcListPtr>> endings{
        {"no value", distanceList(&noValue)},
        {"throws", distanceList(&throws)},
        {"nothing to calculate", std::make_shared<const std::vector<CalcEntry>>()}};
    std::string thrown;
    for (const auto& [name, newerList] : endings) {
        SCOPED_TRACE(name);
        gate.reset();
        const std::unique_ptr<Gate, void (*)(Gate*)> opener(&gate, [](Gate* g) { g->release(); });
        const QUuid id = QUuid::createUuid();
        if (std::string(name) == "throws") {
            // Kept outside the loop's scope, because the log is searched after the last round. The
            // id is in the text, so it cannot be mistaken for another failure.
            thrown = "Calculation of measurement '" + id.toString().toStdString() +
                     "' failed: no value here";
        }
        CalcListPtr olderList = distanceList(&heldAtOne);
        const std::weak_ptr<const std::vector<CalcEntry>> olderJob = olderList;
        engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(1),
                         std::move(olderList));
        ASSERT_TRUE(gate.waitEntered());
        engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(2),
                         newerList);
        // No signal announces such an ending, so the reference count does: it falls to 1 when the
        // engine has dropped its copies and just the endings table is left. The name is captured
        // through an initializer because C++17 lambdas cannot capture structured bindings
        // directly.
        ASSERT_TRUE(processUntil([&newer = newerList] { return newer.use_count() == 1; }));

        gate.release();
        ASSERT_TRUE(processUntil([&] { return olderJob.expired(); }));
        const QUuid marker = QUuid::createUuid();
        engine.calculate(marker, "M", boost::none, boost::none, ContextType::bColor, {}, line(3),
                         distanceList());
        ASSERT_TRUE(processUntil(
            [&] { return results.count() > 0 && result(results.count() - 1)->id == marker; }));
        qov::test::drainEvents();
        for (int i = 0; i < results.count(); ++i) {
            // Covers the whole spy, including markers of earlier rounds; neither the held input
            // nor the newer one may appear under this id.
            EXPECT_NE(result(i)->id, id);
        }
        // The older and the newer job have both been counted out, even though neither published a
        // result.
        EXPECT_EQ(engine.measurementsInFlight(), 0u);
    }
    // The failure names the measurement it belongs to.
    ASSERT_TRUE(processUntil([&] {
        const auto texts = errors.texts();
        return std::find(texts.begin(), texts.end(), thrown) != texts.end();
    }));
}

// The engine remembers a measurement only while it has calculations queued or running, so
// it holds nothing for measurements long done, yet an older job still running is beaten
// however the exam changed meanwhile.
TEST_F(EngineTest, AMeasurementIsRememberedOnlyWhileItsCalculationsRun) {
    // Every ending lets its measurement go: a result, a throw, nothing to calculate.
    engine.calculate(QUuid::createUuid(), "D", boost::none, boost::none, ContextType::bColor, {},
                     line(1), distanceList());
    engine.calculate(QUuid::createUuid(), "bad", boost::none, boost::none, ContextType::bColor, {},
                     line(1), distanceList(&throws));
    // A null list is accepted and treated as nothing to calculate.
    engine.calculate(QUuid::createUuid(), "none", boost::none, boost::none, ContextType::bColor, {},
                     line(1), nullptr);
    // Just the first of the three gives a result. The in-flight count is waited for as well, since
    // the other two end without a signal.
    ASSERT_TRUE(
        processUntil([&] { return results.count() == 1 && engine.measurementsInFlight() == 0; }));

    gate.reset();
    const std::unique_ptr<Gate, void (*)(Gate*)> opener(&gate, [](Gate* g) { g->release(); });
    const QUuid id = QUuid::createUuid();
    CalcListPtr olderList = distanceList(&heldAtOne);
    const std::weak_ptr<const std::vector<CalcEntry>> olderJob = olderList;
    engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(1),
                     std::move(olderList));
    ASSERT_TRUE(gate.waitEntered());
    engine.calculate(id, "D", boost::none, boost::none, ContextType::bColor, {}, line(2),
                     distanceList());
    ASSERT_TRUE(processUntil([&] { return results.count() == 2; }));
    // The newer job is done, and the older one at the gate keeps the measurement remembered. That
    // memory is what lets the engine recognise the late value as outdated.
    EXPECT_EQ(engine.measurementsInFlight(), 1u);
    // Must not make the engine forget the running measurement, or the value 1 would be published
    // after the gate opens.
    engine.setExam(examOf({})); // the measurement is gone from the exam

    gate.release();
    ASSERT_TRUE(processUntil([&] { return olderJob.expired(); }));
    const QUuid marker = QUuid::createUuid();
    engine.calculate(marker, "M", boost::none, boost::none, ContextType::bColor, {}, line(3),
                     distanceList());
    ASSERT_TRUE(processUntil([&] { return result(results.count() - 1)->id == marker; }));
    qov::test::drainEvents();

    // The first "D", the newer value 2 and the marker. The older job ended without adding one, and
    // its measurement is forgotten afterwards.
    ASSERT_EQ(results.count(), 3);
    EXPECT_EQ(result(1)->id, id);
    EXPECT_DOUBLE_EQ(result(1)->outputs[0].values[0].value.value, 2);
    EXPECT_EQ(engine.measurementsInFlight(), 0u);
}

// The engine lives in an inner scope and is destroyed right after the last call, while the target
// and queue stay alive to take its signals. No events are processed inside that scope.
TEST(EngineLifetime, DestroyedWithQueuedJobs) {
    QObject target;
    const auto queue = std::make_shared<qov::test::CountingQueue>(&target);
    std::vector<std::weak_ptr<const std::vector<CalcEntry>>> jobs;
    {
        Engine engine(queue, nullptr, [](const QString&, const QUuid&) { return nullptr; });
        for (int i = 0; i < 200; ++i) {
            CalcListPtr list = distanceList();
            // Taken before the list is moved away, so that expiry can be checked after the engine
            // is gone.
            jobs.push_back(list);
            engine.calculate(QUuid::createUuid(), "D", boost::none, boost::none,
                             ContextType::bColor, {}, line(i), std::move(list));
        }
        // Publishes nothing, so the number of posts below stays at two per calculation.
        engine.setExam(nullptr);
    }
    // Every job ran or was dropped with the engine, none is left behind...
    for (const auto& job : jobs) {
        EXPECT_TRUE(job.expired());
    }
    // ...and its signals wait in the queue of a thread that has not run them yet: each input
    // and each result. Delivered now, each finds no engine and is dropped.
    EXPECT_EQ(queue->posts.load(), 2 * 200);
    // The counter is shared by all engines in the process, so earlier tests may have raised it;
    // the check uses the difference of 400.
    const unsigned dropped = qov::detail::droppedCalls<Engine>.load();
    qov::test::drainEvents();
    EXPECT_EQ(qov::detail::droppedCalls<Engine>.load(), dropped + 2 * 200);
}

} // namespace
} // namespace qov::measure
