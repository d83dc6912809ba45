#pragma once

// A rectangle of display pixels: where a view sits and how many pixels it has.

#include "core/meta/Record.h"

#include <cstdint>

namespace qov {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline auto qovFields(const Rect*) {
    using namespace meta;
    return fields(field("x", &Rect::x).required(), field("y", &Rect::y).required(),
                  field("width", &Rect::width).required(),
                  field("height", &Rect::height).required());
}

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

} // namespace qov
