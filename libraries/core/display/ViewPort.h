#pragma once

// The displayed depth window, in µm: its top and bottom depth and the lateral position of
// its centre line.

namespace qov {

struct ViewPort {
    double top = 0.0;
    double bottom = 0.0;
    double horizontalOffset = 0.0;
};

inline bool operator==(const ViewPort& a, const ViewPort& b) {
    return a.top == b.top && a.bottom == b.bottom && a.horizontalOffset == b.horizontalOffset;
}
inline bool operator!=(const ViewPort& a, const ViewPort& b) {
    return !(a == b);
}

} // namespace qov
