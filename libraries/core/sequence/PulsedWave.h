#pragma once

// Pulsed-wave Doppler processing blocks of a script: wall filter ("pwwf") and FFT ("pwfft").

#include "core/enums/types/WindowEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct PwWfInfo {
    std::uint8_t order = 0;
    double wf = 0.0;  ///< Hz
    double prf = 0.0; ///< Hz
    /// Output lines per frame; a multiple of 8 suits the JPEG stage.
    std::uint32_t linesOut = 0;
    WindowType window = WindowType::hanning;
    bool tissue = false;
    double audioGain = 1.0;
    std::uint8_t audioFilter = 1;
};

inline auto qovFields(const PwWfInfo*) {
    using namespace meta;
    using R = PwWfInfo;
    return fields(field("order", &R::order).required().range(1, 10),
                  field("wf", &R::wf).required().unit(UnitType::Hz).range(1.0, 5000.0),
                  field("prf", &R::prf).required().unit(UnitType::Hz).range(1.0, 25000.0),
                  field("linesOut", &R::linesOut).required().range(1, 128),
                  field("window", &R::window), field("tissue", &R::tissue),
                  field("audioGain", &R::audioGain).range(0.1, 1000.0),
                  field("audioFilter", &R::audioFilter));
}

QOV_RECORD_EQUALITY(PwWfInfo)

using PwWfSection = std::map<std::string, PwWfInfo>;

struct PwFftInfo {
    /// Points of each spectrum, also the samples of each output line.
    std::uint16_t size = 128;
    std::uint8_t dynRange = 60;   ///< dB
    std::uint8_t noiseFloor = 10; ///< dB
    WindowType window = WindowType::hanning;
};

inline auto qovFields(const PwFftInfo*) {
    using namespace meta;
    using R = PwFftInfo;
    return fields(field("size", &R::size).range(8, 1024),
                  field("dynRange", &R::dynRange).unit(UnitType::dB),
                  field("noiseFloor", &R::noiseFloor).unit(UnitType::dB),
                  field("window", &R::window))
        .flow();
}

QOV_RECORD_EQUALITY(PwFftInfo)

using PwFftSection = std::map<std::string, PwFftInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::PwWfInfo);
QOV_META_EXTERN_RECORD(qov::sequence::PwFftInfo);
QOV_META_EXTERN_SECTION(qov::sequence::PwWfInfo);
QOV_META_EXTERN_SECTION(qov::sequence::PwFftInfo);
