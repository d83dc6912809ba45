// What the log viewer costs the logging thread: a trace record logged with the viewer on,
// beside the same record reaching a receiver that posts an empty callable through the same
// queue. The viewer lives in a thread of its own; the ratio should stay within 2.
#include "bench/support/BenchApplication.h"
#include "core/log/Hub.h"
#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "gui/screenmodels/ViewLogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using qov::bench::application;

/// A viewer in a thread with its own event loop, and the queue of that thread.
struct RemoteViewer {
    QThread thread;
    QObject* target = new QObject;
    std::shared_ptr<const qov::FunctionQueue> queue{qov::FunctionQueue::create(target)};
    qov::model::ViewLogs* viewer = new qov::model::ViewLogs(queue, target);

    RemoteViewer() {
        target->moveToThread(&thread);
        thread.start();
    }
    ~RemoteViewer() {
        QMetaObject::invokeMethod(
            target, [this] { delete target; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    /// Waits, outside the timing, until everything posted so far has run.
    void drain(benchmark::State& state) const {
        state.PauseTiming();
        std::atomic<bool> done{false};
        queue->post([&done] { done.store(true, std::memory_order_release); });
        while (!done.load(std::memory_order_acquire)) {
            QThread::yieldCurrentThread();
        }
        state.ResumeTiming();
    }
};

constexpr int batch = 256;

void traceRecordWithViewerOn(benchmark::State& state) {
    application();
    RemoteViewer remote;
    QMetaObject::invokeMethod(
        remote.target, [&remote] { remote.viewer->toggle(6); }, Qt::BlockingQueuedConnection);
    int i = 0;
    for (auto _ : state) {
        QOV_LOG(trace) << "record " << i;
        if (++i % batch == 0) {
            remote.drain(state);
        }
    }
}
BENCHMARK(traceRecordWithViewerOn)->UseRealTime();

void traceRecordPostingAnEmptyCallable(benchmark::State& state) {
    application();
    RemoteViewer remote;
    const std::shared_ptr<const qov::FunctionQueue> queue = remote.queue;
    const auto connection = qov::log::connect(
        qov::log::Level::trace,
        [queue](const qov::log::Info&, const std::shared_ptr<const std::string>&) {
            queue->post([] {});
        });
    int i = 0;
    for (auto _ : state) {
        QOV_LOG(trace) << "record " << i;
        if (++i % batch == 0) {
            remote.drain(state);
        }
    }
}
BENCHMARK(traceRecordPostingAnEmptyCallable)->UseRealTime();

} // namespace
