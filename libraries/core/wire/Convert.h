#pragma once

// Whole-message conversions between native records and the bytes of one sub-packet.
// Defined for every record of the scanner messages, for the enumerations that travel as
// their bare name, and for plain text (pack and fromBytes of std::string).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::comm {

class Builder;

/// The finished message of a record, copied out.
template <class T>
std::vector<std::uint8_t> toBytes(const T& value);

/// Clears the builder and leaves the record's finished message in it.
template <class T>
void pack(const T& value, Builder& builder);

/// Verifies the bytes as a message of T, reads them and runs the record's range checks.
template <class T>
T fromBytes(const std::uint8_t* data, std::size_t size);

} // namespace qov::comm
