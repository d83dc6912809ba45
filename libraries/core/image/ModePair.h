#pragma once

#include "core/enums/types/ImageEnums.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <iterator>

namespace qov {

/// The image of an image set that a stream's data fills: 0 for the B-mode-like pre-scan
/// types, 1 for "M pre-scan" and "PW spectrum", 2 for "Vibro elastography image"; none for
/// "B post-scan", the raw types and any value out of range.
inline boost::optional<std::int32_t> modePair(DataType type) noexcept {
    constexpr std::int32_t none = -1;
    // Indexed by the data type's value.
    constexpr std::int32_t table[] = {
        0,    // B pre-scan
        none, // B post-scan
        0,    // needle pre-scan
        0,    // color pre-scan
        1,    // M pre-scan
        1,    // PW spectrum
        2,    // Vibro elastography image
        0,    // strain pre-scan
        0,    // element pre-scan
    };
    const auto value = static_cast<std::uint32_t>(type);
    const bool known = value < std::size(table) && table[value] != none;
    // make_optional fills the storage even when empty, which keeps GCC's
    // maybe-uninitialized analysis quiet in sanitizer builds.
    return boost::make_optional(known, known ? table[value] : 0);
}

} // namespace qov
