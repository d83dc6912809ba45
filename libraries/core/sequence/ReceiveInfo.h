/*
 * Holds one receive setting as numbers where ReceiveBasic keeps text, and lists the keys, units
 * and limits its codec works from. The codec itself is instantiated in ReceiveInfo.cpp.
 */
#pragma once

// One named receive setting of the table-form sequences ("rx"): filter frequencies over
// depth, receive aperture, apodization, focusing and the channels that listen.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <string>

namespace qov::sequence {

struct ReceiveInfo {
    double shallowfreq = 0.0; ///< MHz
    double deepfreq = 0.0;    ///< MHz
    double filterdepth = 0.0; ///< mm
    double fnumber = 0.0;
    std::string channels;
    std::string apod;
    std::string dtgc;
    // -1 stands for no choice yet; the key is required below, so a document has to name the kind.
    FocusType ftype = static_cast<FocusType>(-1);
    // Unset differs from 0, which the range below admits as a depth.
    boost::optional<double> fixedFocusDepth;  ///< mm
    boost::optional<double> focusSwitchDepth; ///< mm
    double dynSpeedCorrection = 0.0;
};

inline auto qovFields(const ReceiveInfo*) {
    using namespace meta;
    using R = ReceiveInfo;
    // The zero defaults of shallowfreq, deepfreq and fnumber lie outside their ranges, so these
    // keys are required. filterdepth may be left out, as its default 0 is within 0 to 500.
    return fields(
        field("shallowfreq", &R::shallowfreq).required().unit(UnitType::MHz).range(1, 200),
        field("deepfreq", &R::deepfreq).required().unit(UnitType::MHz).range(1, 200),
        field("filterdepth", &R::filterdepth).unit(UnitType::mm).range(0, 500),
        field("fnumber", &R::fnumber).required().range(0.01, 20), field("channels", &R::channels),
        field("apod", &R::apod), field("dtgc", &R::dtgc), field("ftype", &R::ftype).required(),
        field("fixedFocusDepth", &R::fixedFocusDepth).unit(UnitType::mm).range(0, 500),
        field("focusSwitchDepth", &R::focusSwitchDepth).unit(UnitType::mm).range(0, 500),
        field("dynSpeedCorrection", &R::dynSpeedCorrection));
}

QOV_RECORD_EQUALITY(ReceiveInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ReceiveInfo);
