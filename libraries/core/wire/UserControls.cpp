/*
 * Converts the user controls to and from a fixed 48-byte struct with the reflected-struct macro.
 */
#include "core/wire/detail/UserControls.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

static_assert(sizeof(fb::UserControlsCalc) == 48 && alignof(fb::UserControlsCalc) == 8);

QOV_WIRE_REFLECTED_STRUCT(UserControlsCalc, fb::UserControlsCalc)
QOV_WIRE_MESSAGE(UserControlsCalc)

} // namespace qov::comm
