#pragma once

// The focus zones of a frame in a blocks document, and the optional duplex and vibration
// settings that some frames carry.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov::sequence {

/// One focus zone: the transmit and receive settings it uses (names of the document's "tx"
/// and "rx" entries, not checked here), its focal depth as text and its line offsets.
struct FocusInfo {
    std::vector<std::string> dtgcs; ///< entries of the scanner script's "dtgc" section
    std::string focusdepth;
    std::string tx;
    std::string rx;
    std::uint8_t txLineOffset = 0;
    std::int8_t rxLineOffset = 0;
    std::int8_t rxApertureOffset = 0;
};

inline auto qovFields(const FocusInfo*) {
    using namespace meta;
    using R = FocusInfo;
    return fields(field("dtgcs", &R::dtgcs), field("focusdepth", &R::focusdepth).required(),
                  field("tx", &R::tx).required(), field("rx", &R::rx).required(),
                  field("tx-line-offset", &R::txLineOffset),
                  field("rx-line-offset", &R::rxLineOffset),
                  field("rx-aperture-offset", &R::rxApertureOffset).range(-64, 64));
}

QOV_RECORD_EQUALITY(FocusInfo)

/// Pulsed-wave Doppler and M-mode timing of a frame.
struct DuplexInfo {
    DuplexMode mode = DuplexMode::duplex;
    double prf = 0.0; ///< kHz
    std::uint16_t linesPerDma = 0;
    std::uint32_t blankBTime = 0; ///< µs
};

inline auto qovFields(const DuplexInfo*) {
    using namespace meta;
    using R = DuplexInfo;
    return fields(field("mode", &R::mode),
                  field("prf", &R::prf).required().unit(UnitType::kHz).range(0.1, 20),
                  field("linesPerDma", &R::linesPerDma).required(),
                  field("blankBTime", &R::blankBTime).required().unit(UnitType::us))
        .flow();
}

QOV_RECORD_EQUALITY(DuplexInfo)

/// Vibration elastography timing of a frame.
struct VibroInfo {
    double prf = 0.0; ///< kHz
    std::uint16_t lines = 0;
    std::uint16_t trigger = 0;
};

inline auto qovFields(const VibroInfo*) {
    using namespace meta;
    using R = VibroInfo;
    return fields(field("prf", &R::prf).required().unit(UnitType::kHz).range(0.1, 20),
                  field("lines", &R::lines).required(), field("trigger", &R::trigger).required())
        .flow();
}

QOV_RECORD_EQUALITY(VibroInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::FocusInfo);
QOV_META_EXTERN_RECORD(qov::sequence::DuplexInfo);
QOV_META_EXTERN_RECORD(qov::sequence::VibroInfo);
