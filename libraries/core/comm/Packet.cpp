/*
 * Frames the command channel over a session's TLS stream. Reading hands the session's carried-over
 * input to a shared routine, and the body it fills is then cut into views that point into it.
 * Writing goes the other way: lengths are computed here and sent with the builders' bytes in one
 * gathered write. Failures come back as error values, and an exception thrown while packing is
 * turned into one as well. The functions suspend the calling coroutine, so the session's stream
 * must be used on its strand.
 */
#include "core/comm/Packet.h"

#include "core/comm/ErrorKind.h"
#include "core/comm/TCPSession.h"
#include "core/comm/detail/ReadPacket.h"
#include "core/comm/detail/StackPoison.h"
#include "core/wire/Convert.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace qov::comm {

namespace {

// Copies instead of casting the pointer, because a size field may start at any offset in the body
// and need not be aligned. The bytes are taken in host order.
std::uint32_t readU32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

boost::optional<driver::Error> readPacket(TCPSession& session, std::vector<std::uint8_t>& body,
                                          const YieldContext& yield, bool& streamIntact) {
    return detail::readPacketFrom(session.stream, session.input, session.inputBegin,
                                  session.inputEnd, maxPacketTotal, body, yield, streamIntact);
}

// The views stay valid until the body is resized or destroyed. After an error, `views` still holds
// the sub-packets found before the bad one.
boost::optional<driver::Error> findSubPackets(const std::vector<std::uint8_t>& body,
                                              std::vector<SubPacket>& views) {
    views.clear();
    std::size_t at = 0;
    std::size_t left = body.size();
    while (left != 0) {
        if (left < 4) {
            return driver::Error(driver::ErrorType::exception,
                                 "Invalid message response; could not retrieve size of sub-packet");
        }
        // For the body 2 0 0 0 7 8, size is 2, at becomes 4 and left 2; the view covers 7 8, then
        // left is 0 and the loop ends.
        const std::uint32_t size = readU32(body.data() + at);
        at += 4;
        left -= 4;
        // Compares with what is left rather than adding size to at, so an announced size near 2^32
        // cannot overflow the check.
        if (left < size) {
            return driver::Error(driver::ErrorType::exception,
                                 "Invalid message response; insufficient sub-packet bytes (" +
                                     std::to_string(left) + " received instead of " +
                                     std::to_string(size) + ")");
        }
        views.push_back(SubPacket{body.data() + at, size});
        at += size;
        left -= size;
    }
    return boost::none;
}

boost::optional<driver::Error> writeBuilder(TCPSession& session, const YieldContext& yield,
                                            const Builder& builder) {
    const std::uint32_t size = builder.size();
    // The total counts the size field but not itself: 10 bytes of content give a total of 14 and
    // 18 bytes on the wire.
    const std::uint32_t total = size + 4;
    // The buffers refer to size and total on this coroutine's stack, which stays in place while
    // the write is suspended.
    const std::array<boost::asio::const_buffer, 3> buffers = {
        boost::asio::buffer(&total, sizeof total), boost::asio::buffer(&size, sizeof size),
        boost::asio::buffer(builder.data(), size)};
    boost::system::error_code code;
    boost::asio::async_write(session.stream, buffers, yield[code]);
    if (code) {
        return detail::ioFailure(code, "Write of " + std::to_string(total) +
                                           " bytes failed with error: ");
    }
    return boost::none;
}

// `count` must not exceed the number of builders.
boost::optional<driver::Error> writeBuilders(TCPSession& session, const YieldContext& yield,
                                             const std::vector<Builder>& builders,
                                             std::size_t count) {
    // Sized in full before the loop, since the buffers keep pointers to its elements and a
    // reallocation would leave them dangling.
    std::vector<std::uint32_t> sizes(count);
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve(1 + 2 * count);
    std::uint32_t total = 0;
    // The buffer holds the address of total, not its value, so the sum built up in the loop is
    // what gets sent.
    buffers.push_back(boost::asio::buffer(&total, sizeof total));
    for (std::size_t k = 0; k < count; ++k) {
        sizes[k] = builders[k].size();
        total += 4 + sizes[k];
        buffers.push_back(boost::asio::buffer(&sizes[k], sizeof sizes[k]));
        buffers.push_back(boost::asio::buffer(builders[k].data(), sizes[k]));
    }
    boost::system::error_code code;
    boost::asio::async_write(session.stream, buffers, yield[code]);
    if (code) {
        return detail::ioFailure(code, "Write of " + std::to_string(total) +
                                           " bytes failed with error: ");
    }
    return boost::none;
}

boost::optional<driver::Error> sendMessage(std::vector<Builder>& builders, TCPSession& session,
                                           const YieldContext& yield, const Message& message) {
    try {
        if (builders.empty()) {
            builders.resize(1);
        }
        pack(message, builders.front());
        return writeBuilder(session, yield, builders.front());
    } catch (const std::runtime_error& error) {
        // Runs before the error is built, so that the calls that follow do not meet stale poison
        // left by the unwinding.
        detail::clearStackPoisonBelow();
        return driver::Error(driver::ErrorType::exception, error.what());
    }
}

void shutdownSession(TCPSession& session, const YieldContext& yield) {
    // Set before anything is sent, so that the receive loop takes the read failure that follows
    // for a requested close.
    session.closing = true;
    auto byte = std::make_shared<const std::vector<char>>(1, '\0');
    auto self = session.shared_from_this();
    // Posting never runs the handler inline, so with the caller on the strand the write starts
    // after the shutdown below has begun. The captured pointers keep the byte and the session
    // alive until the write completes.
    boost::asio::post(session.strand, [byte, self] {
        boost::asio::async_write(
            self->stream, boost::asio::buffer(*byte),
            boost::asio::bind_executor(
                self->strand, [byte, self](const boost::system::error_code& code, std::size_t) {
                    if (code.category() == boost::asio::error::get_ssl_category() &&
                        ERR_GET_REASON(static_cast<unsigned long>(code.value())) ==
                            SSL_R_PROTOCOL_IS_SHUTDOWN) {
                        self->close();
                    }
                }));
    });
    // The shutdown may well end in an error, for instance when the write handler closes the socket
    // under it; the session is ending either way.
    boost::system::error_code ignored;
    session.stream.async_shutdown(yield[ignored]);
}

} // namespace qov::comm
