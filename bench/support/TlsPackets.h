#pragma once

// Packets over a blocking TLS stream, read and answered as the lean far end does it; for the
// bare TLS baselines that answer the same way. Compiled once, with the far end.

#include "bench/support/FastScanner.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <vector>

namespace qov::benchsupport {

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

/// Reads one packet (its total, then its body) into `body`; false at an error or for a body
/// too short to hold a message size.
bool readPacket(TlsStream& stream, std::vector<std::uint8_t>& body,
                boost::system::error_code& code);

/// Answers every packet read with `reply` until the peer disconnects or the stream fails.
void answerPackets(TlsStream& stream, const Reply& reply);

} // namespace qov::benchsupport
