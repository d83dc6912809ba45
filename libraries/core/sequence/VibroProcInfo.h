/*
 * Holds the settings of one vibration block and the table that ties its script keys to members,
 * units and limits. Blocks are kept by name in a map, and the codec that reads and writes them is
 * instantiated in VibroProcInfo.cpp.
 */
#pragma once

// Vibration elastography blocks of a script ("vibro").

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct VibroProcInfo {
    double prf = 0.0; ///< kHz
    std::uint16_t trigger = 0;
    double shakeFreq = 0.0; ///< Hz
    std::uint16_t numPulses = 0;
    VibroMode mode = VibroMode::motion;
    std::uint16_t lineskip = 5;
    std::uint16_t smoothsz = 32;
    std::uint16_t lsesz = 32;
    std::uint16_t dynrg = 60;
    std::uint16_t reject = 0;
    double amplitude = 0.02;
};

inline auto qovFields(const VibroProcInfo*) {
    using namespace meta;
    using R = VibroProcInfo;
    // A script must give prf, trigger, shakeFreq and numPulses; the other keys fall back to the
    // member initialisers. For lineskip and reject only a maximum is set, since their unsigned
    // type already stops at 0.
    return fields(
        field("prf", &R::prf).required().unit(UnitType::kHz).range(0.1, 20.0),
        field("trigger", &R::trigger).required(),
        field("shakeFreq", &R::shakeFreq).required().unit(UnitType::Hz).range(1.0, 1000.0),
        field("numPulses", &R::numPulses).required().range(1, 5000), field("mode", &R::mode),
        field("lineskip", &R::lineskip).max(32), field("smoothsz", &R::smoothsz).range(2, 64),
        field("lsesz", &R::lsesz).range(2, 64), field("dynrg", &R::dynrg).range(10, 70),
        field("reject", &R::reject).max(20), field("amplitude", &R::amplitude).range(0.0, 1.0));
}

QOV_RECORD_EQUALITY(VibroProcInfo)

using VibroProcSection = std::map<std::string, VibroProcInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::VibroProcInfo);
QOV_META_EXTERN_SECTION(qov::sequence::VibroProcInfo);
