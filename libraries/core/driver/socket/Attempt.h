#pragma once

#include "core/driver/socket/SocketImpl.h"

#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace qov::driver {

/// One connect attempt: its session, its once-only answer and its timer. The session's
/// socket and the timer are touched only on the session's strand.
struct Socket::Impl::Attempt {
    std::shared_ptr<comm::TCPSession> session;
    std::shared_ptr<ConnectResult> result;
    boost::asio::steady_timer timer;

    Attempt(std::shared_ptr<comm::TCPSession> session, std::shared_ptr<ConnectResult> result)
        : session(std::move(session)), result(std::move(result)),
          timer(this->session->stream.get_executor()) {}

    /// After the answer: stops the timer, and closes the session unless it was installed.
    static void finish(const std::shared_ptr<Attempt>& attempt, bool closeSession);
};

} // namespace qov::driver
