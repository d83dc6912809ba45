#pragma once

// The timing of a sweeping display, in ms: when its first line was taken and how long
// each line lasts.

#include "core/meta/Record.h"

namespace qov {

struct TimeFrame {
    double startTime = 0.0;
    double timePerLine = 0.0;
};

inline auto qovFields(const TimeFrame*) {
    using namespace meta;
    using R = TimeFrame;
    return fields(
        field("start time", &R::startTime).required().unit(UnitType::ms).range(0.0, 1e6),
        field("time per line", &R::timePerLine).required().unit(UnitType::ms).range(0.0, 1e6));
}

QOV_RECORD_EQUALITY(TimeFrame)

} // namespace qov
