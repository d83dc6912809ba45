/*
 * Describes one named receive window by its shape and size and gives the codec its keys, unit and
 * limits.
 */
#pragma once

// Receive apodization windows of a script ("apod"), chosen by block name.

#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct ApodizationInfo {
    ApodizationType shape = static_cast<ApodizationType>(-1);
    // The 0.0 lies below the permitted 0.01 to 100 cm, so it only serves until the required key is
    // read.
    double size = 0.0; ///< cm
};

inline auto qovFields(const ApodizationInfo*) {
    using namespace meta;
    using R = ApodizationInfo;
    return fields(field("shape", &R::shape).required(),
                  field("size", &R::size).required().unit(UnitType::cm).range(0.01, 100.0))
        .flow();
}

QOV_RECORD_EQUALITY(ApodizationInfo)

using ApodizationSection = std::map<std::string, ApodizationInfo>;

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::ApodizationInfo);
// The section codec handles the whole map of named windows, the record codec a single one.
QOV_META_EXTERN_SECTION(qov::sequence::ApodizationInfo);
