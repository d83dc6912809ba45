/*
 * Checks how many threads a pool runs handlers on and what its destructor does with queued work.
 * Handlers are posted to the pool's context inside an inner scope; leaving that scope destroys the
 * pool, and the results are read afterwards without further synchronization. With threads present
 * the destructor finishes the queue, and with none the handlers are discarded unrun.
 */
#include "core/thread/ThreadPool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qov {
namespace {

TEST(ThreadPool, RunsWorkOnEveryOneOfItsThreadsAtOnce) {
    constexpr int threads = 4;
    std::mutex mutex;
    std::condition_variable allArrived;
    int arrived = 0;
    bool together = true;
    std::set<std::thread::id> ids;
    {
        // Declared after the locals that the handlers capture by reference, so the pool ends while
        // they still exist.
        ThreadPool pool(threads);
        for (int i = 0; i < threads; ++i) {
            boost::asio::post(pool.context(), [&] {
                std::unique_lock<std::mutex> lock(mutex);
                ids.insert(std::this_thread::get_id());
                ++arrived;
                allArrived.notify_all();
                // Each handler waits for the others: only N threads at once get all past.
                together = allArrived.wait_for(lock, std::chrono::seconds(10), [&] {
                    return arrived == threads;
                }) && together;
            });
        }
    }
    EXPECT_TRUE(together);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(threads));
    // The destructor must not have lent the calling thread to the work.
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadPool, DestructionDrainsQueuedWorkInPostingOrder) {
    std::vector<int> order; // one thread: handlers never overlap
    {
        ThreadPool pool(1);
        for (int i = 0; i < 1000; ++i) {
            boost::asio::post(pool.context(), [&order, &pool, i] {
                order.push_back(i);
                if (i == 999) {
                    // Work queued by a handler during draining still runs.
                    boost::asio::post(pool.context(), [&order] { order.push_back(1000); });
                }
            });
        }
    }
    ASSERT_EQ(order.size(), 1001u);
    for (int i = 0; i <= 1000; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(ThreadPool, WithoutThreadsNothingRuns) {
    bool ran = false;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    {
        ThreadPool pool(0);
        boost::asio::post(pool.context(), [&ran, captured] { ran = true; });
        // Leaves the queued handler as the sole owner, so `watch` expires only when that handler
        // is destroyed.
        captured.reset();
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired()) << "the queued handler goes with the context";
}

} // namespace
} // namespace qov
