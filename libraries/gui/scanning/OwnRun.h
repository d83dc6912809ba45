#pragma once

// Which runs of the scanner are its own unfreeze, made on the scanner by the user: the
// scanning page goes live for them, and the cine follows them even while the page holds
// imaging. One rule for both, so that the page and the cine cannot drift apart.

#include "core/enums/types/DriverEnums.h"

namespace qov {

/// A run report of this type is the user's unfreeze, made on the scanner (its button or a
/// shake); the other types report a run the application asked, or none.
constexpr bool unfreezesByItself(driver::FreezeType type) {
    return type == driver::FreezeType::button || type == driver::FreezeType::wakeOnShake;
}

} // namespace qov
