/*
 * Drives a job runner on one io_context and checks what it ran. Jobs append their number to ran,
 * and the tests compare that order after settle() has let the runner go as far as it can. A weak
 * pointer, taken before the fixture drops its own session reference, shows whether a runner still
 * keeps the session alive.
 */
#include "core/comm/MessageQueue.h"
#include "core/comm/TCPSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::comm {
namespace {

class Queue : public ::testing::Test {
protected:
    // run() leaves the context stopped once it is out of work, so it needs a restart before it can
    // run again.
    void settle() {
        context.restart();
        context.run();
    }

    SessionJob record(int n) {
        return [this, n](TCPSession&, std::vector<Builder>& builders, const YieldContext&) {
            ran.push_back(n);
            builderCounts.push_back(builders.size());
            if (builders.empty()) {
                builders.resize(1);
            }
        };
    }

    boost::asio::io_context context;
    boost::asio::ssl::context tls{boost::asio::ssl::context::tlsv12};
    std::shared_ptr<TCPSession> session = std::make_shared<TCPSession>(context, tls);
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>(context);
    std::vector<int> ran;
    std::vector<std::size_t> builderCounts;
};

TEST_F(Queue, RunsJobsOneAtATimeInPushOrderAndStopsAtTheEndMarker) {
    queue->push(record(1));
    startJobRunner(queue, session);
    // a job that pushes runs its push after itself
    queue->push([this](TCPSession&, std::vector<Builder>&, const YieldContext&) {
        queue->push(record(4));
        ran.push_back(2);
    });
    queue->push(record(3));
    settle(); // the runner parks once the queue is empty
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    // Job 2 records no count, so four jobs leave three entries.
    EXPECT_EQ(builderCounts, (std::vector<std::size_t>{0, 1, 1})); // made once, then reused

    std::weak_ptr<TCPSession> weak = session;
    session.reset();
    queue->push(record(5)); // wakes the parked runner
    // An empty job is the end marker.
    queue->push(SessionJob());
    queue->push(record(6)); // behind the marker: never runs
    settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(weak.expired()) << "the ended runner still holds the session";
}

TEST_F(Queue, DroppingAParkedRunnersCompletionUnwindsIt) {
    startJobRunner(queue, session);
    settle();
    std::weak_ptr<TCPSession> weak = session;
    session.reset();
    EXPECT_FALSE(weak.expired()); // the parked runner holds it
    // Destroying the completion unwinds the parked runner's stack, which releases its session
    // reference without another turn of the context.
    queue->dropWaiter();
    EXPECT_TRUE(weak.expired());
    queue->push(record(1));
    settle();
    EXPECT_TRUE(ran.empty());
}

} // namespace
} // namespace qov::comm
