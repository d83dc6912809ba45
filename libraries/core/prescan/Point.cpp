/*
 * Compares pre-scan points and needle positions by their coordinates with exact double equality
 * and no tolerance, so a NaN coordinate makes a value unequal even to itself.
 */
#include "core/prescan/Point.h"
#include "core/prescan/NeedlePos.h"

namespace qov::prescan {

bool operator==(const Point& a, const Point& b) {
    return a.line == b.line && a.sample == b.sample;
}

bool operator!=(const Point& a, const Point& b) {
    return !(a == b);
}

} // namespace qov::prescan

namespace qov {

bool operator==(const NeedlePos& a, const NeedlePos& b) {
    return a.start == b.start && a.end == b.end;
}

bool operator!=(const NeedlePos& a, const NeedlePos& b) {
    return !(a == b);
}

} // namespace qov
