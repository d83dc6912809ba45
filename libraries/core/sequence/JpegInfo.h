#pragma once

// JPEG compression of streamed images (script section "compress"): the quality in percent
// from which the scanner builds its quantisation table.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::sequence {

struct JpegInfo {
    std::uint8_t quality = 0; ///< %
};

/// Blocks by name; image-processing steps of type "compress" name them by "id".
using JpegSection = std::map<std::string, JpegInfo>;

inline auto qovFields(const JpegInfo*) {
    using namespace meta;
    return fields(field("quality", &JpegInfo::quality).required().unit(UnitType::percent).max(100))
        .flow();
}

QOV_RECORD_EQUALITY(JpegInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::JpegInfo);
QOV_META_EXTERN_SECTION(qov::sequence::JpegInfo);
