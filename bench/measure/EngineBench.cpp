// A caliper move: one distance through the engine (with a table unit in force) to its
// result on the GUI thread, beside the same arithmetic posted to a worker and back.

#include "bench/support/BenchApplication.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/ThreadPool.h"
#include "gui/measure/calculation/Engine.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace qov;
using namespace qov::measure;

using qov::bench::application;

// Polls without sleeping, since AllEvents returns when nothing is queued, so no wake-up delay is
// added to the timing. There is no time limit: the events have to make the condition true.
template <class Done>
void processUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Needs at least one point and ignores those between the ends. (0, 0) and (3, 4) give 5, in the x
// unit.
boost::optional<Quantity> distance(const InputQ& input, const std::vector<QPointF>& points) {
    const QPointF d = points.back() - points.front();
    return Quantity{std::hypot(d.x(), d.y()), input.units.x};
}

void engineCaliperMove(benchmark::State& state) {
    application();
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    Engine engine(queue, nullptr, [](const QString&, const QUuid&) { return nullptr; });
    int received = 0;
    QObject::connect(&engine, &Engine::newResult, [&](ContextType, ResultPtr) { ++received; });
    const auto list = std::make_shared<const std::vector<CalcEntry>>(std::vector<CalcEntry>{
        {"line 1", {}, "", {{OutputType::distance, Calculator::distance, &distance}}, {}}});
    const QUuid id = QUuid::createUuid();
    double x = 0;
    for (auto _ : state) {
        const int before = received;
        // The end point moves by one each pass, so no pass repeats an input: first (1, 4), then
        // (2, 4).
        engine.calculate(id, "D1", QString("distance 1"), boost::none, ContextType::bColor,
                         {UnitType::mm, UnitType::mm}, {{"line 1", "", 0, {{0, 0}, {x += 1, 4}}}},
                         list);
        // One move is under way at a time, so each pass times the full way to the result.
        processUntil([&] { return received > before; });
    }
}
// Wall time is measured because the benchmark's default, the calling thread's processor time,
// would miss work done on other threads.
BENCHMARK(engineCaliperMove)->UseRealTime();

void postedArithmetic(benchmark::State& state) {
    application();
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
    ThreadPool pool(3);
    int received = 0;
    double x = 0;
    for (auto _ : state) {
        const int before = received;
        const double dx = x += 1;
        boost::asio::post(pool.context(), [&, dx] {
            // The same arithmetic as the engine's case, whose points are (0, 0) and (x, 4).
            const double value = std::hypot(dx, 4.0);
            // The count goes up in the posted function, not in the pool's task, so the way back is
            // part of the time.
            queue->post([&, value] {
                benchmark::DoNotOptimize(value);
                ++received;
            });
        });
        processUntil([&] { return received > before; });
    }
}
BENCHMARK(postedArithmetic)->UseRealTime();

} // namespace
