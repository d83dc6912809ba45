#pragma once

// Envelope detection and log compression of B-mode data (script section "envlog"): the
// dynamic range and noise floor of the compression, possibly ramped over depth, and the
// decimation and filter of the envelope.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct EnvLogInfo {
    std::uint8_t dynrange = 0;   ///< dB
    std::uint8_t noisefloor = 0; ///< dB
    std::uint8_t decim = 0;
    std::uint8_t filter = 0;
    std::uint8_t dynrangeend = 0;   ///< dB
    std::uint8_t noisefloorend = 0; ///< dB
    double depth = 0;               ///< cm
    double incdepth = 0;            ///< cm
    bool mmode = false;
};

/// Blocks by name; image-processing steps of type "envlog" name them by "id".
using EnvLogSection = std::map<std::string, EnvLogInfo>;

inline auto qovFields(const EnvLogInfo*) {
    using namespace meta;
    using R = EnvLogInfo;
    return fields(field("dynrange", &R::dynrange).required().unit(UnitType::dB),
                  field("noisefloor", &R::noisefloor).required().unit(UnitType::dB),
                  field("decim", &R::decim).required().range(1, 128),
                  field("filter", &R::filter).required(),
                  field("dynrangeend", &R::dynrangeend).unit(UnitType::dB),
                  field("noisefloorend", &R::noisefloorend).unit(UnitType::dB),
                  field("depth", &R::depth).unit(UnitType::cm).range(0, 50),
                  field("incdepth", &R::incdepth).unit(UnitType::cm), field("mmode", &R::mmode));
}

QOV_RECORD_EQUALITY(EnvLogInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::EnvLogInfo);
QOV_META_EXTERN_SECTION(qov::sequence::EnvLogInfo);
