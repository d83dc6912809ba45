// The log worker under load: how many records per second reach the disk, and what an
// enabled log site costs its caller while the worker is writing.
#include "core/log/Hub.h"
#include "core/log/Log.h"
#include "gui/logger/Worker.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qov::log::Level;
using qov::log::Worker;

// Records from state.range(0) logging threads, counted once the worker has written them
// all and closed its files.
void sustainedLogging(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int perThread = 20000;
    for (auto _ : state) {
        QTemporaryDir root;
        auto worker = std::make_unique<Worker>(std::vector<Level>{Level::info}, QDir(root.path()));
        std::vector<std::thread> loggers;
        for (int t = 0; t < threads; ++t) {
            loggers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i) {
                    QOV_LOG(info) << "thread " << t << " record " << i << " of a sustained run";
                }
            });
        }
        for (auto& logger : loggers) {
            logger.join();
        }
        worker.reset();
    }
    state.SetItemsProcessed(state.iterations() * threads * perThread);
}
BENCHMARK(sustainedLogging)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<QTemporaryDir> siteRoot;
std::unique_ptr<Worker> siteWorker;

/// Returns once the worker has written everything queued before the call.
void waitForWriter() {
    std::promise<void> written;
    siteWorker->logsSize([&written](qint64) { written.set_value(); });
    written.get_future().wait();
}

// One enabled log site, timed on the caller's side, in bursts during which the worker
// writes. Between bursts (untimed) the worker catches up, so that the queue, and the
// memory it holds, stays the size of one burst.
void enabledSiteWhileWriting(benchmark::State& state) {
    constexpr int burst = 1000;
    if (state.thread_index() == 0) {
        siteRoot = std::make_unique<QTemporaryDir>();
        siteWorker =
            std::make_unique<Worker>(std::vector<Level>{Level::info}, QDir(siteRoot->path()));
    }
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < burst; ++n) {
            QOV_LOG(info) << "record " << ++i << " from a busy site";
        }
        state.PauseTiming();
        waitForWriter();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * burst);
    if (state.thread_index() == 0) {
        siteWorker.reset();
        siteRoot.reset();
    }
}
BENCHMARK(enabledSiteWhileWriting)->Threads(1)->Threads(4)->Unit(benchmark::kMicrosecond);

// The same site with a receiver that does nothing: what the record and the hub cost
// without the worker, for comparison.
void enabledSiteWithoutWorker(benchmark::State& state) {
    static qov::log::Connection connection;
    if (state.thread_index() == 0) {
        connection = qov::log::connect(
            Level::info, [](const qov::log::Info&, const std::shared_ptr<const std::string>&) {});
    }
    int i = 0;
    for (auto _ : state) {
        QOV_LOG(info) << "record " << ++i << " from a busy site";
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        connection.reset();
    }
}
BENCHMARK(enabledSiteWithoutWorker)->Iterations(200000)->Threads(1)->Threads(4);

} // namespace
