/*
 * Passes session jobs from any thread to the one coroutine that runs them. push and pop both work
 * on the queue's strand, where either jobs wait for a pop or a parked pop waits for a job, never
 * both. The runner loops over pop until it receives an empty job.
 */
#include "core/comm/MessageQueue.h"

#include "core/comm/HandlerAdapter.h"
#include "core/comm/TCPSession.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>

#include <utility>

namespace qov::comm {

MessageQueue::MessageQueue(boost::asio::io_context& context) : strand(context) {}

void MessageQueue::push(SessionJob job) {
    auto held = std::make_shared<SessionJob>(std::move(job));
    boost::asio::dispatch(strand, [self = shared_from_this(), held] {
        if (self->waiter) {
            auto waiting = std::move(self->waiter);
            // A moved-from std::function may still test true, so it is cleared explicitly;
            // otherwise the next push could go to a spent waiter.
            self->waiter = nullptr;
            waiting(std::move(*held));
        } else {
            self->jobs.push_back(std::move(*held));
        }
    });
}

SessionJob MessageQueue::pop(const YieldContext& yield) {
    return boost::asio::async_initiate<const YieldContext&,
                                       void(boost::system::error_code, SessionJob)>(
        [self = shared_from_this()](auto handler) {
            // A pending job is handed over within this call, without suspending the runner.
            const Initiation initiation;
            auto completion = std::make_shared<std::function<void(SessionJob)>>(
                HandlerAdapter<decltype(handler)>(std::move(handler), initiation.token));
            boost::asio::dispatch(self->strand, [self, completion] {
                if (self->jobs.empty()) {
                    self->waiter = std::move(*completion);
                    return;
                }
                SessionJob job = std::move(self->jobs.front());
                self->jobs.pop_front();
                (*completion)(std::move(job));
            });
        },
        yield);
}

void MessageQueue::dropWaiter() {
    // The local is destroyed after the last access to a member: unwinding the runner drops its
    // reference to this queue, which may be the last one.
    auto waiting = std::move(waiter);
    waiter = nullptr;
}

void startJobRunner(std::shared_ptr<MessageQueue> queue, std::shared_ptr<TCPSession> session) {
    // Bound before the call, because the lambda's capture moves `session` away and arguments have
    // no fixed order of evaluation.
    auto& strand = session->strand;
    spawnOn(strand, [queue = std::move(queue),
                     session = std::move(session)](const YieldContext& yield) mutable {
        std::vector<Builder> builders;
        for (;;) {
            SessionJob job = queue->pop(yield);
            // An empty job is the end marker; jobs pushed after it are not run.
            if (!job) {
                break;
            }
            job(*session, builders, yield);
        }
    });
}

} // namespace qov::comm
