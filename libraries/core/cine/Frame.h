#pragma once

#include <cstdint>

namespace qov::cine {

/// The time range of one cine frame: the times of its first and last image (ns).
struct Frame {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    constexpr Frame() = default;
    constexpr Frame(std::uint64_t start, std::uint64_t end) : start(start), end(end) {}
};

constexpr bool operator==(const Frame& a, const Frame& b) noexcept {
    return a.start == b.start && a.end == b.end;
}
constexpr bool operator!=(const Frame& a, const Frame& b) noexcept {
    return !(a == b);
}

/// The name other callers give the same range.
using TimeRange = Frame;

} // namespace qov::cine
