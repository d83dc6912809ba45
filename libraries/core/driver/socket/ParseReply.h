#pragma once

// How request payloads are written into builders and reply payloads are read back.

#include "core/wire/Builder.h"
#include "core/wire/Convert.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace qov::driver {

/// Texts go as their bytes, numbers as their bytes in host order, records by their
/// converters.
template <class T>
void encodePayload(const T& value, comm::Builder& builder) {
    if constexpr (std::is_same_v<T, std::string>) {
        comm::copyIntoBuilder(value.data(), value.size(), builder);
    } else if constexpr (std::is_arithmetic_v<T>) {
        comm::copyIntoBuilder(&value, sizeof value, builder);
    } else {
        comm::pack(value, builder);
    }
}

/// Reads one reply payload. Numbers: empty is 0, exactly their size is their bytes (a
/// bool is the lowest bit of its byte), anything else throws.
template <class T>
T parseReply(const std::vector<std::uint8_t>& payload) {
    if constexpr (std::is_same_v<T, bool>) {
        if (payload.empty()) {
            return false;
        }
        if (payload.size() != 1) {
            throw std::runtime_error("Could not interpret " + std::to_string(payload.size()) +
                                     " bytes as a numeric type");
        }
        return (payload[0] & 1u) != 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (payload.empty()) {
            return T{};
        }
        if (payload.size() != sizeof(T)) {
            throw std::runtime_error("Could not interpret " + std::to_string(payload.size()) +
                                     " bytes as a numeric type");
        }
        T value{};
        std::memcpy(&value, payload.data(), sizeof value);
        return value;
    } else {
        return comm::fromBytes<T>(payload.data(), payload.size());
    }
}

} // namespace qov::driver
