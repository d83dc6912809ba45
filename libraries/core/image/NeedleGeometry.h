#pragma once

// The geometry of a biopsy needle: the error margin around its path, its gauge and, for
// needles with a throw mechanism, its dimensions. The needle catalogue and image
// descriptions carry the same records. Lengths are in mm.

#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <tuple>

namespace qov {

struct NeedleSize {
    double aperture = 0.0;
    double tip = 0.0;
    double length = 0.0;
    boost::optional<double> throwDistance;
};

struct NeedleGeometry {
    double errorMargin = 0.0;
    boost::optional<double> gauge;
    boost::optional<NeedleSize> size;
};

inline auto qovFields(const NeedleSize*) {
    using namespace meta;
    using R = NeedleSize;
    return fields(field("aperture", &R::aperture).required().unit(UnitType::mm),
                  field("tip", &R::tip).required().unit(UnitType::mm),
                  field("length", &R::length).required().unit(UnitType::mm),
                  field("throw distance", &R::throwDistance).unit(UnitType::mm))
        .flow();
}

inline auto qovFields(const NeedleGeometry*) {
    using namespace meta;
    using R = NeedleGeometry;
    return fields(field("errorMargin", &R::errorMargin).required().unit(UnitType::mm),
                  field("gauge", &R::gauge), field("size", &R::size));
}

QOV_RECORD_EQUALITY(NeedleSize)

QOV_RECORD_EQUALITY(NeedleGeometry)

} // namespace qov
