/*
 * Describes the line-forming blocks, kept in a map by name, and lists the key, unit and bounds of
 * their members for the codec. Bounds are set member by member; none ties two members together.
 */
#pragma once

// How the scanner forms output lines from received beams, per processing chain
// ("lineformation"); an image-processing step of type "lineformation" names its block.

#include "core/enums/types/AfeEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct LineFormationInfo {
    // The -1 is only a placeholder until a block is read: there is no default to fall back on, so
    // the key is required.
    IoType iotype = static_cast<IoType>(-1);
    bool sldma = false;
    std::uint8_t nbeamsaccum = 1;
    std::uint8_t nlinestopush = 1;
    std::uint8_t firstlinepush = 0;
    std::uint8_t maxlinepush = 0;
    std::uint16_t frameperiod = 0; ///< ms
    bool usePrevTimestamp = false;
    afe::PowerDownMode powerdown = afe::PowerDownMode::partial;
    std::uint8_t fullWaitTime = 0; ///< ms
};

inline auto qovFields(const LineFormationInfo*) {
    using namespace meta;
    using R = LineFormationInfo;
    // nbeamsaccum and nlinestopush start at 1, so zero is out of range for them. firstlinepush and
    // maxlinepush may be 0 and, being unsigned, need only an upper bound.
    return fields(field("iotype", &R::iotype).required(), field("sldma", &R::sldma),
                  field("nbeamsaccum", &R::nbeamsaccum).range(1, 16),
                  field("nlinestopush", &R::nlinestopush).range(1, 16),
                  field("firstlinepush", &R::firstlinepush).max(16),
                  field("maxlinepush", &R::maxlinepush).max(16),
                  field("frameperiod", &R::frameperiod).unit(UnitType::ms).max(5000),
                  field("usePrevTimestamp", &R::usePrevTimestamp),
                  field("powerdown", &R::powerdown),
                  field("fullWaitTime", &R::fullWaitTime).unit(UnitType::ms).max(30));
}

QOV_RECORD_EQUALITY(LineFormationInfo)

using LineFormationSection = std::map<std::string, LineFormationInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::LineFormationInfo);
QOV_META_EXTERN_SECTION(qov::sequence::LineFormationInfo);
