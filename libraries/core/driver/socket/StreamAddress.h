#pragma once

#include <cstdint>
#include <string>

namespace qov::driver {

/// Where the scanner streams when it names a group: the address as given and its port.
struct StreamAddress {
    std::string address;
    std::uint16_t port = 0;
};

/// Reads a non-empty "get multicast" reply: the address, one line feed, the port in
/// decimal. Throws std::runtime_error ("Cannot split …", "Cannot parse port from …").
StreamAddress parseStreamAddress(const std::string& reply);

} // namespace qov::driver
