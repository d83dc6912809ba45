#pragma once

// The region a sequence images: its depth window, and the elements and beam angles of its
// first and last line.

#include "core/meta/Record.h"

namespace qov::sequence {

struct ROI {
    double startDepth = 0.0;   ///< cm
    double endDepth = 0.0;     ///< cm
    double startElement = 0.0; ///< receive element
    double endElement = 0.0;
    double startAngle = 0.0; ///< degrees
    double endAngle = 0.0;   ///< degrees
};

inline auto qovFields(const ROI*) {
    using namespace meta;
    return fields(field("start depth", &ROI::startDepth).unit(UnitType::cm),
                  field("end depth", &ROI::endDepth).unit(UnitType::cm),
                  field("start element", &ROI::startElement),
                  field("end element", &ROI::endElement),
                  field("start angle", &ROI::startAngle).unit(UnitType::degrees),
                  field("end angle", &ROI::endAngle).unit(UnitType::degrees));
}

QOV_RECORD_EQUALITY(ROI)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ROI);
