#pragma once

// Display switches; each is off while its parameter holds no value.

#include "core/meta/Record.h"

namespace qov {

struct DisplayControls {
    bool centerGuideEnabled = false;
    bool autoHrEnabled = false;
    bool highFREnabled = false;
};

inline auto qovFields(const DisplayControls*) {
    using namespace meta;
    using R = DisplayControls;
    return fields(field("centerGuideEnabled", &R::centerGuideEnabled),
                  field("autoHrEnabled", &R::autoHrEnabled),
                  field("highFREnabled", &R::highFREnabled));
}

QOV_RECORD_EQUALITY(DisplayControls)

} // namespace qov
