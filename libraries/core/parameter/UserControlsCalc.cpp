#include "core/parameter/UserControlsCalc.h"

namespace qov {

void UserControlsCalc::checkRanges() const {
    meta::checkRanges(*this);
}

} // namespace qov
