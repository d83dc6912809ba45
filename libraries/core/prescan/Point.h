#pragma once

// A position in pre-scan coordinates: a fractional line and sample. Both lie within
// -10000 to 10000 (meta::checkRanges runs that check on a point from elsewhere than a file).

#include "core/meta/Fields.h"

namespace qov::prescan {

struct Point {
    double line = 0.0;
    double sample = 0.0;
};

inline auto qovFields(const Point*) {
    using namespace meta;
    return fields(field("line", &Point::line).required().range(-10000, 10000),
                  field("sample", &Point::sample).required().range(-10000, 10000));
}

bool operator==(const Point& a, const Point& b);
bool operator!=(const Point& a, const Point& b);

} // namespace qov::prescan
