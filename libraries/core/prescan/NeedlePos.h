#pragma once

// Where a needle lies in the image: its start and end in pre-scan coordinates.

#include "core/meta/Fields.h"
#include "core/prescan/Point.h"

namespace qov {

struct NeedlePos {
    prescan::Point start;
    prescan::Point end;
};

inline auto qovFields(const NeedlePos*) {
    using namespace meta;
    return fields(field("start", &NeedlePos::start).required(),
                  field("end", &NeedlePos::end).required());
}

bool operator==(const NeedlePos& a, const NeedlePos& b);
bool operator!=(const NeedlePos& a, const NeedlePos& b);

} // namespace qov
