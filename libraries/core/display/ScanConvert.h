#pragma once

// The geometry of a scan-converted image: the edge of one square pixel, the lateral
// position of the image's left edge and the depth of its top edge, all in µm.

#include "core/meta/Record.h"

#include <tuple>

namespace qov {

struct ScanConvert {
    double pixelSize = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

inline auto qovFields(const ScanConvert*) {
    using namespace meta;
    using R = ScanConvert;
    return fields(
               field("pixel size", &R::pixelSize).required().unit(UnitType::um).range(0.001, 1e6),
               field("origin x", &R::originX).required().unit(UnitType::um).range(-1e6, 1e6),
               field("origin y", &R::originY).required().unit(UnitType::um).range(-1e6, 1e6))
        .flow();
}

QOV_RECORD_EQUALITY(ScanConvert)

} // namespace qov
