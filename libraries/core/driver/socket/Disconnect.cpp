#include "core/driver/socket/Attempt.h"

#include "core/comm/Packet.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace qov::driver {

void Socket::Impl::disconnect(Callback callback) {
    auto result = std::make_shared<Result>(std::move(callback));
    boost::asio::post(commandStrand, [this, result] { disconnectStep(result); });
}

void Socket::Impl::disconnectStep(const std::shared_ptr<Result>& result) {
    // A newer connect or a disconnect cancels an attempt still under way.
    if (auto pending = attempt.lock()) {
        if (pending->result->setError(cancelledError(), std::string())) {
            Attempt::finish(pending, true);
        }
    }
    attempt.reset();
    dropStream();
    if (queue) {
        const std::int32_t id = nextRequestId.fetch_add(1);
        queue->push([id, result](comm::TCPSession& current, std::vector<comm::Builder>& builders,
                                 const comm::YieldContext& yield) {
            // A failed write changes nothing: the session is being shut down anyway.
            comm::sendMessage(builders, current, yield,
                              comm::Message{comm::Command::disconnect, id});
            comm::shutdownSession(current, yield);
        });
        queue->push(comm::SessionJob());
        closeWhenLingering(session);
    }
    // Let go now: however it ends, before its disconnect job gets its turn (behind a request
    // waiting for its reply) or after, it ends as a requested close and reports no loss.
    if (session) {
        session->closing = true;
    }
    queue.reset();
    session.reset();
    (*result)(boost::none);
}

void Socket::Impl::closeWhenLingering(const std::shared_ptr<comm::TCPSession>& old) {
    // A job still waiting for a reply would hold the old session open for ever; past the
    // limit it ends as a requested close, which answers its waiters.
    auto timer = std::make_shared<boost::asio::steady_timer>(commandContext, lingerLimit);
    timer->async_wait([timer, weak = std::weak_ptr<comm::TCPSession>(old)](
                          const boost::system::error_code& code) {
        if (code) {
            return;
        }
        if (auto lingering = weak.lock()) {
            // Marked closing when it was let go: its end is a requested close.
            boost::asio::post(lingering->strand, [lingering] { lingering->close(); });
        }
    });
}

} // namespace qov::driver
