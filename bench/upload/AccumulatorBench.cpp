// Progress reports are frequent: each must cost the accumulator little more than the
// lookups and sums themselves, run as a job on a bare strand.

#include "bench/support/BenchApplication.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/ThreadPool.h"
#include "gui/upload/Accumulator.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using namespace qov;

constexpr int reports = 10000;
// With 10000 reports, each item gets 200 of them in an iteration.
constexpr int itemCount = 50;

using qov::bench::application;

std::vector<QUuid> makeItems() {
    std::vector<QUuid> items;
    for (int i = 0; i < itemCount; ++i) {
        items.push_back(QUuid::createUuid());
    }
    return items;
}

void accumulator(benchmark::State& state) {
    application();
    QObject anchor;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
    upload::Accumulator accumulator(queue);
    const QUuid upload = QUuid::createUuid();
    const QUuid exam = QUuid::createUuid();
    const std::vector<QUuid> items = makeItems();
    bool fenced = false;
    const QUuid fence = QUuid::createUuid();
    // The lambda runs directly on the thread that emits the signal, and the flag is a plain bool,
    // so this relies on the emission happening on the benchmark's own thread.
    QObject::connect(&accumulator, &upload::Accumulator::uploadFailed,
                     [&](QUuid id) { fenced = fenced || id == fence; });
    for (auto _ : state) {
        for (int i = 0; i < reports; ++i) {
            accumulator.itemProgress(upload, exam, items[static_cast<std::size_t>(i % itemCount)],
                                     i + 1, 1000000);
        }
        // Cleared before the failure is sent; clearing it afterwards could wipe out the signal
        // being waited for.
        fenced = false;
        // The failure serves as an end marker behind the 10000 reports. Its own id keeps it apart
        // from the upload being measured, and the wait below keeps the iteration open until the
        // marker comes back.
        accumulator.itemFailed(fence, fence, fence);
        test::processUntil([&] { return fenced; }, 60000);
    }
    state.SetItemsProcessed(state.iterations() * reports);
}
BENCHMARK(accumulator)->Unit(benchmark::kMillisecond);

/// The same entry lookup, item lookup and sums, with nothing around them.
void bareStrand(benchmark::State& state) {
    struct Item {
        QUuid id;
        qint64 sent = 0;
        qint64 total = 0;
    };
    struct Entry {
        QUuid upload;
        QUuid exam;
        std::vector<Item> items;
    };
    ThreadPool pool(1);
    boost::asio::io_context::strand strand(pool.context());
    // Needs no lock, since just the jobs on the strand touch it and they run one at a time.
    std::vector<Entry> entries;
    const QUuid upload = QUuid::createUuid();
    const QUuid exam = QUuid::createUuid();
    const std::vector<QUuid> items = makeItems();
    std::atomic<qint64> seen{0};
    for (auto _ : state) {
        for (int i = 0; i < reports; ++i) {
            const QUuid item = items[static_cast<std::size_t>(i % itemCount)];
            const qint64 sent = i + 1;
            // The ids and the sent count are captured by value because the loop moves on before
            // the job runs.
            boost::asio::post(strand, [&entries, &seen, upload, exam, item, sent] {
                auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                    return e.upload == upload && e.exam == exam;
                });
                if (entry == entries.end()) {
                    entries.push_back(Entry{upload, exam, {}});
                    // push_back may move the elements, so the iterator is taken anew.
                    entry = entries.end() - 1;
                }
                auto found = std::find_if(entry->items.begin(), entry->items.end(),
                                          [&](const Item& it) { return it.id == item; });
                if (found == entry->items.end()) {
                    entry->items.push_back(Item{item, sent, 1000000});
                } else {
                    found->sent = sent;
                    found->total = 1000000;
                }
                qint64 sumSent = 0;
                qint64 sumTotal = 0;
                // Each report sums over all the items. After a full iteration the last reports are
                // 9951 to 10000, so sumSent is 498775 and sumTotal 50000000.
                for (const Item& it : entry->items) {
                    sumSent += it.sent;
                    sumTotal += it.total;
                }
                // Storing the sums keeps the compiler from dropping the loop above.
                seen.store(sumSent + sumTotal, std::memory_order_relaxed);
            });
        }
        std::atomic<bool> done{false};
        // The strand runs its jobs in the order posted, so this one comes after all the reports.
        // Waiting for it also keeps the flag alive until the job has set it.
        boost::asio::post(strand, [&] { done = true; });
        while (!done) {
        }
    }
    benchmark::DoNotOptimize(seen.load());
    state.SetItemsProcessed(state.iterations() * reports);
}
BENCHMARK(bareStrand)->Unit(benchmark::kMillisecond);

} // namespace
