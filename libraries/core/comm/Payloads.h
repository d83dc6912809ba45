#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::comm {

/// The payload sub-packets of one received packet, in packet order, shared read-only by
/// whoever receives them. Null means that no reply will come: the connection ended first.
using Payloads = std::shared_ptr<const std::vector<std::vector<std::uint8_t>>>;

} // namespace qov::comm
