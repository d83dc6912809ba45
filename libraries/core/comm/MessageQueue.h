#pragma once

#include "core/comm/SessionJob.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <deque>
#include <functional>
#include <memory>

namespace qov::comm {

/// The jobs of one session: any thread pushes, the session's job runner pops and runs
/// them one at a time in push order. The deque and the waiting pop are touched only on
/// the queue's own strand.
class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    explicit MessageQueue(boost::asio::io_context& context);
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    void push(SessionJob job);
    /// The next job; suspends the runner while none is pending.
    SessionJob pop(const YieldContext& yield);

    /// Destroys the completion of a parked runner, which unwinds it. Only for teardown,
    /// once no thread runs the queue's strand.
    void dropWaiter();

private:
    boost::asio::io_context::strand strand;
    std::deque<SessionJob> jobs;
    std::function<void(SessionJob)> waiter;
};

/// Spawns the job runner of `session` on its strand: pops and runs jobs until the end
/// marker, holding the queue and the session until then.
void startJobRunner(std::shared_ptr<MessageQueue> queue, std::shared_ptr<TCPSession> session);

} // namespace qov::comm
