#pragma once

// One named transmit setting of the table-form sequences ("tx"): pulse shape, focus,
// frequency, aperture and the channels that fire.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <string>

namespace qov::sequence {

struct TransmitInfo {
    std::string shape;  ///< pulse levels, one of '+', '-', '0' per half period
    double focus = 0.0; ///< mm
    double freq = 0.0;  ///< MHz
    double fNumber = 0.0;
    std::string channels; ///< a channel set
    std::int32_t maxAperture = 0;
};

inline auto qovFields(const TransmitInfo*) {
    using namespace meta;
    using R = TransmitInfo;
    return fields(
        field("shape", &R::shape), field("focus", &R::focus).unit(UnitType::mm).range(0, 500),
        field("freq", &R::freq).required().unit(UnitType::MHz).range(1, 40),
        field("f-number", &R::fNumber).required().range(0.01, 20), field("channels", &R::channels),
        field("max-aperture", &R::maxAperture).range(0, 512));
}

QOV_RECORD_EQUALITY(TransmitInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::TransmitInfo);
