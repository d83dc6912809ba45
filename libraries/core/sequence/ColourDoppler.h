/*
 * Describes three independent records and how each maps to YAML. A struct's initialisers give the
 * values of a fresh object, and the matching qovFields overload binds keys to members and attaches
 * units and limits. The unnamed pointer parameter only selects the overload by type and is never
 * read. Sections are maps from block name to record, so a name occurs once per section and
 * iteration follows name order.
 */
#pragma once

// Colour Doppler processing blocks of a script: line formation ("cfilf"), wall filter and
// autocorrelation ("cfiwfac") and estimate processing ("cfiproc").

#include "core/enums/types/ImageEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct CfiLfInfo {
    /// Input lines per output line; the table builder needs line counts that it divides.
    std::uint8_t ensemble = 0;
};

inline auto qovFields(const CfiLfInfo*) {
    using namespace meta;
    // The initial 0 lies outside 1 to 24, so a default-constructed record is not yet a valid
    // block; the required key has to fill it.
    return fields(field("ensemble", &CfiLfInfo::ensemble).required().range(1, 24)).flow();
}

QOV_RECORD_EQUALITY(CfiLfInfo)

using CfiLfSection = std::map<std::string, CfiLfInfo>;

struct CfiWfAcInfo {
    std::uint8_t ensemble = 0;
    std::uint8_t order = 0;
    double wf = 0.0;  ///< Hz
    // Hz here, whereas the prf of DuplexInfo is in kHz: a rate of 4 kHz is 4000 in this record and
    // 4 in that one.
    double prf = 0.0; ///< Hz
    std::uint8_t shift = 14;
    bool tissue = false;
};

inline auto qovFields(const CfiWfAcInfo*) {
    using namespace meta;
    using R = CfiWfAcInfo;
    // The four required members start at 0, below their lower limit of 1. Only shift and tissue
    // are optional, with 14 and false as their initial values.
    return fields(field("ensemble", &R::ensemble).required().range(1, 24),
                  field("order", &R::order).required().range(1, 10),
                  field("wf", &R::wf).required().unit(UnitType::Hz).range(1.0, 5000.0),
                  field("prf", &R::prf).required().unit(UnitType::Hz).range(1.0, 25000.0),
                  field("shift", &R::shift).max(32), field("tissue", &R::tissue));
}

QOV_RECORD_EQUALITY(CfiWfAcInfo)

using CfiWfAcSection = std::map<std::string, CfiWfAcInfo>;

struct CfiProcInfo {
    // Starts from the number -1 instead of a named enumerator; output is the one required key of
    // this record, so a script has to state it.
    CfiType output = static_cast<CfiType>(-1);
    std::uint8_t variance = 100; ///< %
    std::uint8_t velocity = 0;   ///< %
    double clutter = 255.0;      ///< dB
    double dynrange = 50.0;      ///< dB
    double noiseFloor = 0.0;     ///< dB
    double powerMax = 255.0;     ///< dB
    bool link = false;
    bool tissue = false;
};

inline auto qovFields(const CfiProcInfo*) {
    using namespace meta;
    using R = CfiProcInfo;
    return fields(field("output", &R::output).required(),
                  field("variance", &R::variance).unit(UnitType::percent).max(100),
                  field("velocity", &R::velocity).unit(UnitType::percent).max(100),
                  field("clutter", &R::clutter).unit(UnitType::dB).range(0.0, 255.0),
                  field("dynrange", &R::dynrange).unit(UnitType::dB).range(0.0, 255.0),
                  field("noiseFloor", &R::noiseFloor).unit(UnitType::dB).range(0.0, 255.0),
                  field("powerMax", &R::powerMax).unit(UnitType::dB).range(0.0, 255.0),
                  field("link", &R::link), field("tissue", &R::tissue));
}

QOV_RECORD_EQUALITY(CfiProcInfo)

using CfiProcSection = std::map<std::string, CfiProcInfo>;

} // namespace qov::sequence

// Each line pairs with an INSTANTIATE line in ColourDoppler.cpp, so a record added here needs both
// halves.
QOV_META_EXTERN_RECORD(qov::sequence::CfiLfInfo);
QOV_META_EXTERN_RECORD(qov::sequence::CfiWfAcInfo);
QOV_META_EXTERN_RECORD(qov::sequence::CfiProcInfo);
QOV_META_EXTERN_SECTION(qov::sequence::CfiLfInfo);
QOV_META_EXTERN_SECTION(qov::sequence::CfiWfAcInfo);
QOV_META_EXTERN_SECTION(qov::sequence::CfiProcInfo);
