#pragma once

// Gamma, contrast and brightness of B-mode images (script section "gamma").

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct GammaInfo {
    std::int16_t contrast = 0;
    std::int16_t brightness = 0;
    double gamma = 1.0;
    std::uint8_t gain = 0; ///< %
    bool user = false;
};

/// Blocks by name; image-processing steps of type "gamma" name them by "id".
using GammaSection = std::map<std::string, GammaInfo>;

inline auto qovFields(const GammaInfo*) {
    using namespace meta;
    using R = GammaInfo;
    return fields(field("contrast", &R::contrast).range(-500, 500),
                  field("brightness", &R::brightness).range(-500, 500), field("gamma", &R::gamma),
                  field("gain", &R::gain).unit(UnitType::percent).max(100),
                  field("user", &R::user));
}

QOV_RECORD_EQUALITY(GammaInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::GammaInfo);
QOV_META_EXTERN_SECTION(qov::sequence::GammaInfo);
