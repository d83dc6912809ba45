// The converters of the script's image processing and Doppler sections that travel as tables.

#include "core/wire/detail/Script.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

QOV_SCRIPT_PROCESSING_TABLES(QOV_WIRE_REFLECTED_TABLE)

#define QOV_WIRE_MESSAGE_OF(Native, Wire) QOV_WIRE_MESSAGE(Native)
QOV_SCRIPT_PROCESSING_TABLES(QOV_WIRE_MESSAGE_OF)

} // namespace qov::comm
