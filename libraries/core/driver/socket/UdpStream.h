#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::comm {
class FrameBuild;
} // namespace qov::comm

namespace qov::driver {

/// One open image stream: a dual-stack UDP socket on the stream context and the engine's
/// shared receive buffer. Destroyed on the stream thread once its stream was dropped.
struct UDPSession {
    UDPSession(boost::asio::io_context& context, std::shared_ptr<std::vector<std::uint8_t>> buffer);
    ~UDPSession();
    UDPSession(const UDPSession&) = delete;
    UDPSession& operator=(const UDPSession&) = delete;

    /// Shuts both directions down and closes, ignoring errors.
    void close();

    boost::asio::ip::udp::socket socket;
    std::shared_ptr<std::vector<std::uint8_t>> buffer;
    boost::asio::ip::udp::endpoint sender;
};

/// The magic at the start of every record of the image stream.
inline constexpr std::uint32_t recordMagic = 0x6c617572;

/// Hands the records of one datagram, received at `time` (steady-clock ns), to `build` in
/// order; a record with another magic, or longer than what is left, ends the walk.
void walkDatagram(comm::FrameBuild& build, const std::uint8_t* bytes, std::size_t count,
                  std::uint64_t time);

} // namespace qov::driver
