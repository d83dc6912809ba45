#pragma once

#include <cstdint>

namespace qov {

/// Names one image: the scanner's id of the frame and its time stamp.
struct ImageMatch {
    std::uint32_t id = 0;
    std::uint64_t time = 0; ///< nanoseconds

    ImageMatch() = default;
    constexpr ImageMatch(std::uint32_t id, std::uint64_t time) : id(id), time(time) {}
};

constexpr bool operator==(const ImageMatch& a, const ImageMatch& b) noexcept {
    return a.id == b.id && a.time == b.time;
}
constexpr bool operator!=(const ImageMatch& a, const ImageMatch& b) noexcept {
    return !(a == b);
}

} // namespace qov
