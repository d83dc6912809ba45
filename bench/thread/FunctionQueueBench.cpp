// Post-and-run latency through the function queue: on the target's own thread (post, then
// deliver), and from another thread to a target whose thread waits in its event loop.
// Figures depend on Qt's event dispatcher: the GLib one (the default) pays a wake-up
// system call per post; QT_NO_GLIB=1 selects Qt's own.
#include "bench/support/BenchApplication.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using qov::bench::application;

void postAndRunOnTheTargetThread(benchmark::State& state) {
    application();
    QObject target;
    const auto queue = qov::FunctionQueue::create(&target);
    long ran = 0;
    for (auto _ : state) {
        queue->post([&ran] { ++ran; });
        // Without a receiver or type, delivered events leave the thread's list at once.
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(postAndRunOnTheTargetThread);

/// A target living in a worker thread with its own event loop.
struct RemoteTarget {
    QThread thread;
    QObject* target = new QObject;
    std::shared_ptr<const qov::FunctionQueue> queue{qov::FunctionQueue::create(target)};

    RemoteTarget() {
        target->moveToThread(&thread);
        thread.start();
    }
    ~RemoteTarget() {
        target->deleteLater();
        thread.quit();
        thread.wait();
    }
};

void postAndRunFromAnotherThread(benchmark::State& state) {
    application();
    RemoteTarget remote;
    std::atomic<bool> done{false};
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        remote.queue->post([&done] { done.store(true, std::memory_order_release); });
        while (!done.load(std::memory_order_acquire)) {
        }
    }
}
BENCHMARK(postAndRunFromAnotherThread)->UseRealTime();

void weakPostAndRunFromAnotherThread(benchmark::State& state) {
    application();
    RemoteTarget remote;
    QObject owner;
    std::atomic<bool> done{false};
    const qov::WeakFunctionPost post(remote.queue, &owner, [&done](QObject*, int value) {
        done.store(value != 0, std::memory_order_release);
    });
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        post(1);
        while (!done.load(std::memory_order_acquire)) {
        }
    }
}
BENCHMARK(weakPostAndRunFromAnotherThread)->UseRealTime();

} // namespace
