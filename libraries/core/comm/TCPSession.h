#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qov::comm {

/// One TLS connection to a scanner. Its stream is used only on its strand, where both its
/// coroutines (receive loop and job runner) run; always held through std::shared_ptr.
class TCPSession : public std::enable_shared_from_this<TCPSession> {
public:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    /// An unopened socket whose TLS object verifies nothing until told otherwise.
    TCPSession(boost::asio::io_context& context, boost::asio::ssl::context& tls);
    ~TCPSession();
    TCPSession(const TCPSession&) = delete;
    TCPSession& operator=(const TCPSession&) = delete;

    /// Stops the silence timer, cancels pending operations, shuts both directions down and
    /// closes the socket, ignoring every error. Call it on the strand.
    void close();

    Stream stream;
    boost::asio::io_context::strand strand;
    /// The wait of whoever watches the link for a scanner gone silent; used on the strand.
    boost::asio::steady_timer silenceTimer;
    /// Set when the session is let go (a disconnect asked, a newer connect begun, a timed-out
    /// connect abandoned: on the engine's command strand, at once, not when its disconnect
    /// job gets its turn) or by its closing job, so that the receive loop ends quietly and
    /// nothing watches it any more. Read on the strand.
    std::atomic<bool> closing{false};
    /// Set when the scanner is found gone without a close: the receive loop's next failed
    /// read abandons the connection whatever the failure.
    bool lost = false;
    /// Unique per process; tells the router which session opened or closed it.
    const std::uint64_t number;
    /// Bytes received but not yet taken by `readPacket`: [inputBegin, inputEnd) of input.
    /// One read takes whatever the TLS layer holds, so a small packet costs one read.
    std::vector<std::uint8_t> input;
    std::size_t inputBegin = 0;
    std::size_t inputEnd = 0;
};

} // namespace qov::comm
