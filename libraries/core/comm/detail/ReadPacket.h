#pragma once

// The reading of one packet over any stream asio reads from: the TLS stream of a session,
// or in the fuzz target a stream that hands out given bytes.

#include "core/comm/Error.h"
#include "core/comm/ErrorKind.h"
#include "core/comm/YieldContext.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/optional/optional.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qov::comm::detail {

/// Room for one TLS record's plain text, the most a single read answers.
inline constexpr std::size_t inputCapacity = 16384;

inline bool isTlsError(const boost::system::error_code& code) {
    return code.category() == boost::asio::error::get_ssl_category() ||
           code.category() == boost::asio::ssl::error::get_stream_category();
}

/// The kernel gave the connection up: its user time-out (or keep-alive) passed, reported as
/// ETIMEDOUT, or as the unreachable error of an ICMP notice that came first. No later read
/// on it is ever answered.
inline bool isConnectionGivenUp(const boost::system::error_code& code) {
    if (code.category() != boost::system::system_category() &&
        code.category() != boost::system::generic_category()) {
        return false;
    }
    switch (code.value()) {
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return true;
    default:
        return false;
    }
}

inline driver::Error ioFailure(const boost::system::error_code& code, const std::string& message) {
    return driver::Error(toErrorType(code), message + code.message());
}

/// `readPacket` on `stream`, whose bytes read but not yet taken are [begin, end) of `input`.
template <class Stream>
boost::optional<driver::Error>
readPacketFrom(Stream& stream, std::vector<std::uint8_t>& input, std::size_t& begin,
               std::size_t& end, std::uint32_t maxTotal, std::vector<std::uint8_t>& body,
               const YieldContext& yield, bool& streamIntact) {
    // Fills the input until it holds 4 bytes; usually the whole packet comes too.
    if (input.empty()) {
        input.resize(inputCapacity);
    }
    if (begin == end) {
        begin = end = 0;
    }
    boost::system::error_code code;
    while (end - begin < 4) {
        if (begin != 0) {
            std::memmove(input.data(), input.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const std::size_t got = stream.async_read_some(
            boost::asio::buffer(input.data() + end, input.size() - end), yield[code]);
        end += got;
        if (code) {
            streamIntact = end == begin && !isTlsError(code) && !isConnectionGivenUp(code);
            return ioFailure(code, "Prefix read failed with error: ");
        }
    }
    std::uint32_t total = 0;
    std::memcpy(&total, input.data() + begin, sizeof total);
    begin += 4;
    if (total > maxTotal) {
        streamIntact = false;
        return driver::Error(driver::ErrorType::exception, "Packet of " + std::to_string(total) +
                                                               " bytes exceeds the limit of " +
                                                               std::to_string(maxTotal) + " bytes");
    }
    body.resize(total);
    const std::size_t have = std::min<std::size_t>(total, end - begin);
    if (have != 0) {
        std::memcpy(body.data(), input.data() + begin, have);
        begin += have;
    }
    if (have == total) {
        return boost::none;
    }
    // The rest goes straight into the body: a large packet is not copied twice.
    boost::asio::async_read(stream, boost::asio::buffer(body.data() + have, total - have),
                            yield[code]);
    if (code) {
        streamIntact = false;
        return ioFailure(code, "Read of " + std::to_string(total) + " bytes failed with error: ");
    }
    return boost::none;
}

} // namespace qov::comm::detail
