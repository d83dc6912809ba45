#pragma once

#include "core/enums/types/CommEnums.h"

#include <cstddef>
#include <cstdint>

namespace qov::comm {

/// What a reply is matched by: the command and the request id.
struct MessageKey {
    Command command = static_cast<Command>(-1);
    std::int32_t id = 0;

    bool operator==(const MessageKey& other) const {
        return command == other.command && id == other.id;
    }
};

/// Cantor pairing of command and id in wrapping 32-bit arithmetic.
struct MessageKeyHash {
    std::size_t operator()(const MessageKey& key) const noexcept {
        const auto c = static_cast<std::uint32_t>(key.command);
        const auto i = static_cast<std::uint32_t>(key.id);
        const std::uint32_t sum = c + i;
        return static_cast<std::uint32_t>(i + ((sum * (sum + 1u)) >> 1));
    }
};

} // namespace qov::comm
