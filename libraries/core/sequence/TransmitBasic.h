#pragma once

// The named transmit settings of a blocks document (section "tx"). The values stay text as
// written: pulse patterns, channel sets, numbers with or without units and equations are
// interpreted by whatever turns the document into scanner events.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <string>

namespace qov::sequence {

struct TransmitBasic {
    std::string shape; ///< sign pattern such as "+-"
    std::string freq;
    std::string fNumber;
    std::string channels;
    std::string maxAperture;
};

inline auto qovFields(const TransmitBasic*) {
    using namespace meta;
    using R = TransmitBasic;
    return fields(field("shape", &R::shape).required(), field("freq", &R::freq).required(),
                  field("f-number", &R::fNumber).required(),
                  field("channels", &R::channels).required(),
                  field("max-aperture", &R::maxAperture).required());
}

QOV_RECORD_EQUALITY(TransmitBasic)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::TransmitBasic);
