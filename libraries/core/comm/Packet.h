#pragma once

// The packet of the command channel, both directions: a u32 total (the sum over the
// sub-packets of 4 + size), then per sub-packet a u32 size and its bytes; integers are
// little-endian. Sub-packet 0 is the message, the others its payloads.

#include "core/comm/Error.h"
#include "core/comm/YieldContext.h"
#include "core/wire/Builder.h"
#include "core/wire/Message.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov::comm {

class TCPSession;

/// A larger announced total is not allocated: the connection is given up.
inline constexpr std::uint32_t maxPacketTotal = 16u << 20;

/// A view of one sub-packet inside a packet body.
struct SubPacket {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

/// Reads one packet body into `body` (resized to the total, its allocation kept).
/// `streamIntact` tells, for a failed read, whether the next packet can still be found:
/// no byte of this one was read, the failure is not a TLS one, the kernel did not give the
/// connection up (`detail::isConnectionGivenUp`) and the total was in range.
boost::optional<driver::Error> readPacket(TCPSession& session, std::vector<std::uint8_t>& body,
                                          const YieldContext& yield, bool& streamIntact);

/// Splits a packet body into its sub-packets (views into the body).
boost::optional<driver::Error> findSubPackets(const std::vector<std::uint8_t>& body,
                                              std::vector<SubPacket>& views);

/// Writes the builder's content as a packet of one sub-packet, without copying it.
boost::optional<driver::Error> writeBuilder(TCPSession& session, const YieldContext& yield,
                                            const Builder& builder);

/// Writes the first `count` builders as one packet with one gather write, without copying.
boost::optional<driver::Error> writeBuilders(TCPSession& session, const YieldContext& yield,
                                             const std::vector<Builder>& builders,
                                             std::size_t count);

/// Packs the message into the first builder (made when there is none) and writes it.
boost::optional<driver::Error> sendMessage(std::vector<Builder>& builders, TCPSession& session,
                                           const YieldContext& yield, const Message& message);

/// Marks the session closing and ends its TLS session: close_notify goes out, and a
/// one-byte write that fails once close_notify was sent closes the socket, so the scanner
/// need not answer.
void shutdownSession(TCPSession& session, const YieldContext& yield);

} // namespace qov::comm
