#pragma once

// One frame of a blocks document: the depth window, the lines and the element and angle
// ranges they span, decimation and output, focus zones, gain curve names, line timing and
// the optional duplex and vibration settings. Blocks name frames by their entry's name.

#include "core/enums/types/AcousticEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/sequence/FocusInfo.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::sequence {

struct FrameInfo {
    double start = 0.0; ///< cm
    double end = 0.0;   ///< cm
    std::uint32_t lines = 0;
    std::uint32_t decim = 0;
    /// Low-pass filter identifier as text, usually a reference such as "{lpfid}".
    std::string decimLPFID;
    OutputType output = static_cast<OutputType>(-1);
    std::string tgc; ///< entry of the scanner script's "tgc" section
    double startElement = 0.0;
    double endElement = 0.0;
    double startAngle = 0.0; ///< degrees
    double endAngle = 0.0;   ///< degrees
    double vsound = 1540.0;  ///< m/s
    bool sync = false;
    std::vector<FocusInfo> focus;
    std::uint32_t overlap = 0;
    boost::optional<std::uint32_t> ensemble;
    boost::optional<double> prfCfi;                 ///< kHz
    boost::optional<std::uint16_t> minLineDuration; ///< µs
    bool blankLines = false;
    boost::optional<std::string> lgc;
    boost::optional<std::string> tgcmax;
    bool sldma = false;
    boost::optional<DuplexInfo> duplex;
    boost::optional<VibroInfo> vibro;
    acoustic::Mode acousticMode = static_cast<acoustic::Mode>(-1);
};

inline auto qovFields(const FrameInfo*) {
    using namespace meta;
    using R = FrameInfo;
    return fields(
        field("start", &R::start).required().unit(UnitType::cm).range(0, 50),
        field("end", &R::end).required().unit(UnitType::cm).range(0, 50),
        field("lines", &R::lines).required().range(1, 2048),
        field("decim", &R::decim).required().range(1, 128),
        field("decimLPFID", &R::decimLPFID).required(), field("output", &R::output).required(),
        field("tgc", &R::tgc).required(),
        field("start element", &R::startElement).required().max(2048),
        field("end element", &R::endElement).required().max(2048),
        field("start angle", &R::startAngle).required().unit(UnitType::degrees).range(-90, 90),
        field("end angle", &R::endAngle).required().unit(UnitType::degrees).range(-90, 90),
        field("vsound", &R::vsound).unit(UnitType::mPerS), field("sync", &R::sync),
        field("focus", &R::focus), field("overlap", &R::overlap),
        field("ensemble", &R::ensemble).range(1, 16),
        field("prfCfi", &R::prfCfi).unit(UnitType::kHz).range(0.1, 10),
        field("minLineDuration", &R::minLineDuration).unit(UnitType::us).max(1000),
        field("blankLines", &R::blankLines), field("lgc", &R::lgc), field("tgcmax", &R::tgcmax),
        field("sldma", &R::sldma), field("duplex", &R::duplex), field("vibro", &R::vibro),
        field("acoustic mode", &R::acousticMode).required());
}

QOV_RECORD_EQUALITY(FrameInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::FrameInfo);
