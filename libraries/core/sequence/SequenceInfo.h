#pragma once

// One named sequence of the table form ("seq"): its depth window, sound speed and line
// timing, the events in playing order with their repeat instructions, the output format and
// the optional duplex and vibration outputs.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/sequence/EventInfo.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::sequence {

/// How a sequence interleaves spectral Doppler lines with its image lines.
struct DuplexOutput {
    bool enabled = false;
    DuplexMode mode = DuplexMode::duplex;
    std::uint8_t interleave = 0;
    std::uint16_t linesPerDma = 0;
    std::uint16_t blankLines = 0;
    std::uint32_t blankLineDurationMicrosec = 0;
    std::uint32_t prpMicrosec = 0;
    std::uint32_t linePeriodMicrosec = 0;
    std::uint32_t linePeriodLastMicrosec = 0;
    std::uint32_t linePeriodLastMicrosecCompound = 0;
};

/// The vibration output that goes with a sequence.
struct VibroOutput {
    bool enabled = false;
    std::uint16_t lines = 0;
    std::uint16_t trigger = 0;
    std::uint32_t prpMicrosec = 0;
};

struct SequenceInfo {
    double start = 0.0;                  ///< cm
    double end = 0.0;                    ///< cm
    double vsound = 1540.0;              ///< m/s
    std::int32_t targetLineDuration = 0; ///< µs, 0 for none
    std::vector<EventInfo> events;       ///< in playing order
    std::uint32_t decim = 0;
    OutputType output = static_cast<OutputType>(-1);
    std::vector<EventRepeat> repeat; ///< in playing order, from the first stored event
    boost::optional<DuplexOutput> duplex;
    boost::optional<VibroOutput> vibro;
    boost::optional<std::string> lgc;
    boost::optional<std::string> tgcmax;
    boost::optional<double> prf; ///< kHz
};

inline auto qovFields(const DuplexOutput*) {
    using namespace meta;
    using R = DuplexOutput;
    return fields(
        field("enabled", &R::enabled), field("mode", &R::mode), field("interleave", &R::interleave),
        field("linesPerDma", &R::linesPerDma), field("blankLines", &R::blankLines),
        field("blankLineDurationMicrosec", &R::blankLineDurationMicrosec),
        field("prpMicrosec", &R::prpMicrosec), field("linePeriodMicrosec", &R::linePeriodMicrosec),
        field("linePeriodLastMicrosec", &R::linePeriodLastMicrosec),
        field("linePeriodLastMicrosecCompound", &R::linePeriodLastMicrosecCompound));
}

inline auto qovFields(const VibroOutput*) {
    using namespace meta;
    using R = VibroOutput;
    return fields(field("enabled", &R::enabled), field("lines", &R::lines),
                  field("trigger", &R::trigger), field("prpMicrosec", &R::prpMicrosec));
}

inline auto qovFields(const SequenceInfo*) {
    using namespace meta;
    using R = SequenceInfo;
    return fields(field("start", &R::start).unit(UnitType::cm).range(0, 50),
                  field("end", &R::end).unit(UnitType::cm).range(0, 50),
                  field("vsound", &R::vsound).unit(UnitType::mPerS),
                  field("targetLineDuration", &R::targetLineDuration).unit(UnitType::us).min(0),
                  field("events", &R::events), field("decim", &R::decim).required().range(1, 128),
                  field("output", &R::output).required(), field("repeat", &R::repeat),
                  field("duplex", &R::duplex), field("vibro", &R::vibro), field("lgc", &R::lgc),
                  field("tgcmax", &R::tgcmax), field("prf", &R::prf).unit(UnitType::kHz));
}

QOV_RECORD_EQUALITY(DuplexOutput)
QOV_RECORD_EQUALITY(VibroOutput)
QOV_RECORD_EQUALITY(SequenceInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::DuplexOutput);
QOV_META_EXTERN_RECORD(qov::sequence::VibroOutput);
QOV_META_EXTERN_RECORD(qov::sequence::SequenceInfo);
