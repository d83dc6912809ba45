// A caliper move among 20 on-screen measurements as the results panel sees it: the engine's
// round trip, the live calculations over the screen list and the results list's update.
// Compare with engineCaliperMove and postedArithmetic of the same run; "changedRows" counts
// the rows that get dataChanged per move (only the moved calculation's).

#include "bench/support/BenchApplication.h"
#include "core/exam/Exam.h"
#include "core/thread/FunctionQueue.h"
#include "gui/measure/calculation/Engine.h"
#include "gui/measure/calculation/LiveCalcs.h"
#include "gui/measure/labels/ResultsModel.h"
#include "gui/workflow/Workflow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace qov;
using namespace qov::measure;

using qov::bench::application;

// Straight distance from the first point to the last; points between them are ignored. The list
// must not be empty. The result takes the x unit, so x and y have to share one: (0, 0) to (61, 0)
// in mm gives 61 mm.
boost::optional<Quantity> length(const InputQ& input, const std::vector<QPointF>& points) {
    const QPointF d = points.back() - points.front();
    return Quantity{std::hypot(d.x(), d.y()), input.units.x};
}

// Reads the workflow from the Qt resources linked into the program. The benchmark depends on it
// deriving a value labelled GA from the biparietal diameter, which is checked before the timing
// starts.
workflow::WorkflowPtr obstetric() {
    QFile file(":/fixtures/obstetric-workflow.yml");
    file.open(QIODevice::ReadOnly);
    return std::make_shared<const workflow::Workflow>(
        workflow::parseWorkflow(file.readAll().toStdString()));
}

// Input and result carry the same id, so the pair reads as one measurement.
ScreenMeasurement onScreen(const QUuid& id, boost::optional<QString> tag, double mm) {
    auto input = std::make_shared<InputQ>();
    input->id = id;
    input->label = "D";
    input->tag = std::move(tag);
    input->units = {UnitType::mm, UnitType::mm};
    auto result = std::make_shared<const Result>(
        Result{id, "D", {{"line 1", "D", {{int(OutputType::distance), {mm, UnitType::mm}}}}}});
    return {input, result};
}

void caliperMoveAmongTwenty(benchmark::State& state) {
    application();
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    Engine engine(queue, nullptr, [](const QString&, const QUuid&) { return nullptr; });
    LiveCalcs live;
    live.setWorkflow(obstetric());
    live.setExam(std::make_shared<const exam::Exam>());
    ResultsModel results;

    // The moved caliper feeds the workflow's gestational age; the others are untagged.
    const QUuid moved = QUuid::createUuid();
    // The tagged caliper goes first because the newResult handler below replaces screen.front().
    std::vector<ScreenMeasurement> screen{onScreen(moved, QString("biparietal diameter"), 50)};
    for (int i = 1; i < 20; ++i) {
        screen.push_back(onScreen(QUuid::createUuid(), boost::none, i));
    }
    const InputQPtr movedInput = screen.front().input;

    int received = 0;
    // The counter is raised last, after the screen list and the live calculations have been
    // updated, so the timed loop cannot leave its wait before that work is done. With no context
    // object the handler runs directly in the emitting thread.
    QObject::connect(&engine, &Engine::newResult, [&](ContextType context, ResultPtr result) {
        screen.front() = {movedInput, std::move(result)};
        live.update(context, screen);
        ++received;
    });
    QObject::connect(
        &live, &LiveCalcs::liveCalcsUpdated,
        [&](ContextType, const std::vector<ScreenMeasurement>& measurements,
            const std::vector<LiveCalcPtr>& calcs) { results.update(measurements, calcs); });
    long changedRows = 0;
    QObject::connect(&results, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         // Both ends of the range are inclusive: a signal for row 0 to row 0
                         // counts as 1.
                         changedRows += last.row() - first.row() + 1;
                     });
    live.update(ContextType::bColor, screen);
    // Guards the scenario: 20 measurements must show as 20 rows, the first carrying the calculated
    // GA. Otherwise the timing would describe some other panel.
    if (results.rowCount() != 20 ||
        !results.index(0, 0).data(otherLabelsRole).toStringList().contains("GA")) {
        state.SkipWithError("the screen list does not give a calculation and 19 rows");
        return;
    }
    // Drops whatever the first fill signalled, so that the counter holds the moves alone.
    changedRows = 0;

    // Built once and shared by all iterations, which keeps its construction out of the timing.
    const auto list = std::make_shared<const std::vector<CalcEntry>>(std::vector<CalcEntry>{
        {"line 1", {}, "", {{OutputType::distance, Calculator::distance, &length}}, {}}});
    bool wide = false;
    for (auto _ : state) {
        const int before = received;
        // Alternates 61, 60, 61 and so on, starting from the 50 mm on screen, so each move changes
        // the length and the row has something new to show.
        const double x = (wide = !wide) ? 61 : 60;
        engine.calculate(moved, "BPD", QString("biparietal diameter"), boost::none,
                         ContextType::bColor, {UnitType::mm, UnitType::mm},
                         {{"line 1", "", 0, {{0, 0}, {x, 0}}}}, list);
        // The result arrives through this thread's event loop. Without a wait flag processEvents
        // returns at once when nothing is pending, so the loop polls until the handler has counted
        // one more result.
        while (received == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    // kAvgIterations divides the sum by the iterations, which turns it into rows per move.
    state.counters["changedRows"] =
        benchmark::Counter(static_cast<double>(changedRows), benchmark::Counter::kAvgIterations);
}
// Wall time, because the loop also waits for the engine's answer.
BENCHMARK(caliperMoveAmongTwenty)->UseRealTime();

} // namespace
