// The converters of the script's set-up, front end, beam forming, raw data and inertial sections
// that travel as tables.

#include "core/wire/detail/Script.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

QOV_SCRIPT_ACQUISITION_TABLES(QOV_WIRE_REFLECTED_TABLE)

#define QOV_WIRE_MESSAGE_OF(Native, Wire) QOV_WIRE_MESSAGE(Native)
QOV_SCRIPT_ACQUISITION_TABLES(QOV_WIRE_MESSAGE_OF)

} // namespace qov::comm
