// The script's own table: its sections, each converted in ScriptAcquisition.cpp,
// ScriptProcessing.cpp or ScriptStructs.cpp.

#include "core/wire/detail/Script.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

QOV_WIRE_REFLECTED_TABLE(sequence::Script, fb::sequence_Script)
QOV_WIRE_MESSAGE(sequence::Script)

} // namespace qov::comm
