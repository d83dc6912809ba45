/*
 * Converts the sequence records to and from their wire structs and tables; converters and message
 * functions expand from the same two lists, so a record added to a list gets both.
 */
#include "core/wire/detail/Sequences.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

static_assert(sizeof(fb::sequence_EventRepeat) == 24 && alignof(fb::sequence_EventRepeat) == 8);
static_assert(sizeof(fb::sequence_VibroOutput) == 12 && alignof(fb::sequence_VibroOutput) == 4);

QOV_SEQUENCES_STRUCTS(QOV_WIRE_REFLECTED_STRUCT)
QOV_SEQUENCES_TABLES(QOV_WIRE_REFLECTED_TABLE)

#define QOV_WIRE_MESSAGE_OF(Native, Wire) QOV_WIRE_MESSAGE(Native)
QOV_SEQUENCES_STRUCTS(QOV_WIRE_MESSAGE_OF)
QOV_SEQUENCES_TABLES(QOV_WIRE_MESSAGE_OF)

} // namespace qov::comm
