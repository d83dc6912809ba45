#pragma once

// The named receive settings of a blocks document (section "rx"). Like the transmit settings
// they keep their values as text; only the focusing kind is read into an enum.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <string>

namespace qov::sequence {

struct ReceiveBasic {
    std::string shallowfreq;
    std::string deepfreq;
    std::string filterdepth;
    std::string fnumber;
    std::string channels;
    std::string apod; ///< an entry of the scanner script's "apod" section
    /// No focusing chosen until the document names one.
    FocusType ftype = static_cast<FocusType>(-1);
    boost::optional<std::string> fixedFocusDepth;
    boost::optional<std::string> focusSwitchDepth;
    std::string dynSpeedCorrection;
};

inline auto qovFields(const ReceiveBasic*) {
    using namespace meta;
    using R = ReceiveBasic;
    return fields(
        field("shallowfreq", &R::shallowfreq).required(),
        field("deepfreq", &R::deepfreq).required(),
        field("filterdepth", &R::filterdepth).required(), field("fnumber", &R::fnumber).required(),
        field("channels", &R::channels).required(), field("apod", &R::apod).required(),
        field("ftype", &R::ftype).required(), field("fixedFocusDepth", &R::fixedFocusDepth),
        field("focusSwitchDepth", &R::focusSwitchDepth),
        field("dynSpeedCorrection", &R::dynSpeedCorrection).required());
}

QOV_RECORD_EQUALITY(ReceiveBasic)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ReceiveBasic);
