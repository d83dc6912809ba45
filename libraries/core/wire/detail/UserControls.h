/*
 * Declares the UserControlsCalc conversions as a struct, using the macro from detail/Script.h.
 */
#pragma once

#include "core/parameter/UserControlsCalc.h"
#include "core/wire/detail/Script.h"
#include "core/wire/usercontrols_generated.h"

namespace qov::comm {

QOV_WIRE_DECLARE_STRUCT(UserControlsCalc, fb::UserControlsCalc)

} // namespace qov::comm
