/*
 * Describes two settings that are read together as one record, and beside them supplies parameter
 * names for values that are looked up singly. The field list carries the record's names and
 * bounds; the key functions have no part in it.
 */
#pragma once

// The user's gamma and performance mode, and the names of the mode switches and
// pulse-repetition settings that are followed one by one.

#include "core/meta/Record.h"

namespace qov::parameter {

struct ScanOptions {
    // Starts below the lower bound of 0.1 in the field list, so a default-built record is not
    // within its own range until a gamma is filled in.
    double userGamma = 0.0;
    bool performanceMode = false;

    static constexpr const char* cfiModeEnabledKey() noexcept { return "cfiModeEnabled"; }
    static constexpr const char* pdiModeEnabledKey() noexcept { return "pdiModeEnabled"; }
    static constexpr const char* cfiActivatedKey() noexcept { return "cfiActivated"; }
    static constexpr const char* siModeEnabledKey() noexcept { return "siModeEnabled"; }
    static constexpr const char* mModeEnabledKey() noexcept { return "mModeEnabled"; }
    static constexpr const char* pwModeEnabledKey() noexcept { return "pwModeEnabled"; }
    static constexpr const char* pwModeKey() noexcept { return "pwMode"; }
    static constexpr const char* pwPrfKey() noexcept { return "pwPrf"; }
    // Spelled with blanks, unlike the keys around it; lookups go by the exact text.
    static constexpr const char* pwAngleCorrectKey() noexcept { return "pw angle correct"; }
    static constexpr const char* cfiPrfKey() noexcept { return "cfiPrf"; }
    static constexpr const char* veModeEnabledKey() noexcept { return "veModeEnabled"; }
    static constexpr const char* elemTestEnabledKey() noexcept { return "elemTestEnabled"; }
};

// The pointer is unnamed and unused: it only selects this overload by record type.
inline auto qovFields(const ScanOptions*) {
    using namespace meta;
    using R = ScanOptions;
    return fields(field("user gamma", &R::userGamma).required().range(0.1, 10.0),
                  field("performanceMode", &R::performanceMode).required());
}

QOV_RECORD_EQUALITY(ScanOptions)

} // namespace qov::parameter
