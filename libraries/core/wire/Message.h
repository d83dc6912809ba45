#pragma once

// The records that frame the scanner's command protocol.

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/DriverEnums.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>

namespace qov::comm {

/// The first sub-packet of every packet: the command and the request's number. A reply
/// carries the request's pair; an unasked message is dispatched by its command alone.
struct Message {
    Command command = static_cast<Command>(-1);
    std::int32_t id = 0;
};

/// The header of one chunk of a memory read or write.
struct hdr {
    driver::Block block = static_cast<driver::Block>(-1);
    std::int32_t offset = 0;
    std::uint16_t size = 0;
    bool last = false;
};

/// A reply that is empty on success and holds the scanner's error text otherwise.
struct MaybeError {
    boost::optional<std::string> error;
};

bool operator==(const Message& a, const Message& b);
bool operator!=(const Message& a, const Message& b);
bool operator==(const hdr& a, const hdr& b);
bool operator!=(const hdr& a, const hdr& b);
bool operator==(const MaybeError& a, const MaybeError& b);
bool operator!=(const MaybeError& a, const MaybeError& b);

} // namespace qov::comm
