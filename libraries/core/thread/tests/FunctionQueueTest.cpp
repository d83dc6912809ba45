/*
 * Checks where, when and whether posted calls run, using targets that live on the test's own
 * thread or are moved to a worker. Calls for a target on the test thread wait until that thread
 * processes its events, so the tests can inspect the state between posting and delivery. The later
 * cases take away the target or the queue, or change the target's thread, while calls are pending
 * or still being posted.
 */
#include "core/thread/FunctionQueue.h"

#include "core/testsupport/EventLoop.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qov {
namespace {

using test::drainEvents;
using test::processUntil;

TEST(FunctionQueue, CallsPostedFromSeveralThreadsRunOnTheTargetThreadInPostingOrder) {
    QObject target;
    const std::shared_ptr<const FunctionQueue> queue = FunctionQueue::create(&target);
    const auto targetThread = std::this_thread::get_id();

    constexpr int posters = 4;
    constexpr int perPoster = 500;
    std::mutex postMutex;
    int nextTicket = 0;
    // Needs no lock for that reason: the posters only increment the ticket and post, and this
    // thread reads the vector while it delivers the events itself.
    std::vector<int> ran; // touched only on the target thread
    std::atomic<int> offThread{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < perPoster; ++i) {
                // The ticket and the post are taken together, so ticket order is posting order.
                std::lock_guard<std::mutex> lock(postMutex);
                const int ticket = nextTicket++;
                queue->post([&, ticket, targetThread] {
                    if (std::this_thread::get_id() != targetThread) {
                        ++offThread;
                    }
                    ran.push_back(ticket);
                });
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(processUntil([&] { return ran.size() == posters * perPoster; }));
    EXPECT_EQ(offThread.load(), 0);
    for (int i = 0; i < static_cast<int>(ran.size()); ++i) {
        // With 4 * 500 = 2000 entries, finding i at each index i rules out lost, repeated and
        // reordered calls at once.
        ASSERT_EQ(ran[i], i);
    }
}

TEST(FunctionQueue, APostNeverRunsInsideTheCallNotEvenOnTheTargetThread) {
    QObject target;
    const auto queue = FunctionQueue::create(&target);
    std::vector<int> order;
    queue->post([&] {
        // Posted from inside a running call, on the target's own thread: were these run at once, 2
        // and 3 would be recorded before 1.
        queue->post([&] { order.push_back(2); });
        queue->post([&] { order.push_back(3); });
        order.push_back(1);
    });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(processUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(FunctionQueue, CallsAreDroppedOnceTheTargetIsGone) {
    auto* target = new QObject;
    const auto queue = FunctionQueue::create(target);
    int ran = 0;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;

    queue->post([&ran, captured] { ++ran; }); // pending when the target goes
    // The pending call now holds the only reference, so the weak pointer expires exactly when that
    // call is destroyed.
    captured.reset();
    // Deletes the queue's processor too, as a child of the target, and Qt discards the events
    // still posted to it together with their callables.
    delete target;
    EXPECT_TRUE(watch.expired()) << "a pending call is released with its target";

    auto late = std::make_shared<int>(0);
    const std::weak_ptr<int> lateWatch = late;
    // The processor pointer has been cleared by now, so post destroys the event before returning
    // instead of handing it to Qt.
    queue->post([&ran, late] { ++ran; });
    late.reset();
    EXPECT_TRUE(lateWatch.expired()) << "a late call is released in the posting thread";

    drainEvents();
    EXPECT_EQ(ran, 0);
}

TEST(FunctionQueue, CallsPostedBeforeTheQueueIsReleasedStillRun) {
    QObject target;
    auto queue = FunctionQueue::create(&target);
    int ran = 0;
    queue->post([&] { ++ran; });
    queue->post(std::function<void()>()); // an empty call is delivered and does nothing
    queue->post([&] { ++ran; });
    // Delivery does not depend on the queue object: the processor belongs to the target and
    // receives the events already posted.
    queue.reset();
    ASSERT_TRUE(processUntil([&] { return ran == 2; }));
}

TEST(FunctionQueue, CallsFollowTheTargetToAnotherThread) {
    QThread worker;
    worker.start();
    auto* target = new QObject;
    const auto queue = FunctionQueue::create(target);
    // Moving an object takes its children along, so the processor, and with it the delivery of
    // later posts, changes thread as well.
    target->moveToThread(&worker);

    std::atomic<bool> ran{false};
    std::atomic<bool> onWorker{false};
    queue->post([&] {
        onWorker = QThread::currentThread() == &worker;
        // Set last, because the waiting thread reads onWorker as soon as it sees this flag.
        ran = true;
    });
    ASSERT_TRUE(processUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onWorker.load());

    // The target now lives on the worker and has to be destroyed there. The deferred deletion is
    // carried out at the latest when that thread finishes, and wait() ensures it has finished
    // before the QThread object goes.
    target->deleteLater();
    worker.quit();
    worker.wait();
}

TEST(FunctionQueue, PostingWhileTheTargetIsDestroyedIsSafe) {
    // Repeated because the overlap of posting and deletion depends on timing and differs from
    // round to round.
    for (int round = 0; round < 50; ++round) {
        auto* target = new QObject;
        const std::shared_ptr<const FunctionQueue> queue = FunctionQueue::create(target);
        bool targetGone = false; // read and written on this thread only
        int ranAfterDeletion = 0;
        std::atomic<bool> stop{false};
        std::vector<std::thread> posters;
        for (int p = 0; p < 3; ++p) {
            posters.emplace_back([&] {
                while (!stop.load()) {
                    queue->post([&] { ranAfterDeletion += targetGone ? 1 : 0; });
                }
            });
        }
        // Gives the posters time to queue calls, some of which are then delivered; the deletion
        // follows while they are still posting.
        QThread::usleep(200);
        QCoreApplication::processEvents();
        delete target;
        targetGone = true;
        // Keeps the posters running for a while against a queue whose target no longer exists.
        QThread::usleep(200);
        stop = true;
        for (auto& t : posters) {
            t.join();
        }
        // Would deliver any call that outlived the target, and each of those would raise the
        // counter.
        drainEvents();
        ASSERT_EQ(ranAfterDeletion, 0);
    }
}

} // namespace
} // namespace qov
