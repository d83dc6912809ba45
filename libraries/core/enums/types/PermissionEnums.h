#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// A user right; the names are those of the cloud's permission lists and of application
/// descriptors.
QOV_ENUM(Permission,
    ((developer, "developer"))
    ((service, "service"))
    ((testlab, "testlab"))
    ((production, "production"))
    ((contractManufacturer, "contract manufacturer")))

// clang-format on

} // namespace qov
