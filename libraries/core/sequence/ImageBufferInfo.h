#pragma once

// Image buffers of a script ("imagebuffer"), frames injected into a chain ("inject") and
// the matching step of the production test ("match"). Every key may be left out.

#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct ImageBufferInfo {
    double size = 16.0; ///< MB
};

inline auto qovFields(const ImageBufferInfo*) {
    using namespace meta;
    return fields(field("size", &ImageBufferInfo::size).unit(UnitType::MB).range(0.0, 512.0))
        .flow();
}

QOV_RECORD_EQUALITY(ImageBufferInfo)

using ImageBufferSection = std::map<std::string, ImageBufferInfo>;

/// Frame numbers; no order between them is required.
struct InjectInfo {
    std::uint16_t frameStart = 0;
    std::uint16_t frameEnd = 65535;
};

inline auto qovFields(const InjectInfo*) {
    using namespace meta;
    using R = InjectInfo;
    return fields(field("frameStart", &R::frameStart), field("frameEnd", &R::frameEnd)).flow();
}

QOV_RECORD_EQUALITY(InjectInfo)

using InjectSection = std::map<std::string, InjectInfo>;

struct MatchInfo {
    std::uint8_t confidence = 100; ///< %
    std::uint8_t histogram = 100;  ///< %
    std::uint8_t count = 1;
};

inline auto qovFields(const MatchInfo*) {
    using namespace meta;
    using R = MatchInfo;
    return fields(field("confidence", &R::confidence).unit(UnitType::percent).max(100),
                  field("histogram", &R::histogram).unit(UnitType::percent).max(100),
                  field("count", &R::count).max(100))
        .flow();
}

QOV_RECORD_EQUALITY(MatchInfo)

using MatchSection = std::map<std::string, MatchInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ImageBufferInfo);
QOV_META_EXTERN_RECORD(qov::sequence::InjectInfo);
QOV_META_EXTERN_RECORD(qov::sequence::MatchInfo);
QOV_META_EXTERN_SECTION(qov::sequence::ImageBufferInfo);
QOV_META_EXTERN_SECTION(qov::sequence::InjectInfo);
QOV_META_EXTERN_SECTION(qov::sequence::MatchInfo);
