// The converters of the script sections that travel as structs.

#include "core/wire/detail/Script.h"

#include "core/wire/detail/Reflect.h"

namespace qov::comm {

// The layouts that the scanner reads; the generated structs must keep them.
#define QOV_WIRE_LAYOUT(Struct, size, alignment)                                                   \
    static_assert(sizeof(fb::Struct) == (size) && alignof(fb::Struct) == (alignment), #Struct);
// Struct messages carry the raw bytes of these types, so size and alignment are part of the
// protocol. fromBytes takes such a message only when it is empty, which stands for all zero, or
// when it has the exact size: a 10-byte struct such as sequence_AutoContactInfo is refused at 9
// bytes. Adding a one-byte field to sequence_MatchInfo would change its size from 3 to 4 and stop
// the build, with the struct's name as the error text.
QOV_WIRE_LAYOUT(sequence_PowerSupplyInfo, 40, 8)
QOV_WIRE_LAYOUT(sequence_NetworkInfo, 16, 8)
QOV_WIRE_LAYOUT(sequence_LateralGainInfo, 16, 8)
QOV_WIRE_LAYOUT(sequence_TgcMaxInfo, 16, 8)
QOV_WIRE_LAYOUT(sequence_EnvLogInfo, 32, 8)
QOV_WIRE_LAYOUT(sequence_EdgeInfo, 4, 2)
QOV_WIRE_LAYOUT(sequence_GammaInfo, 24, 8)
QOV_WIRE_LAYOUT(sequence_SCurveInfo, 24, 8)
QOV_WIRE_LAYOUT(sequence_ScaleInfo, 4, 1)
QOV_WIRE_LAYOUT(sequence_JpegInfo, 1, 1)
QOV_WIRE_LAYOUT(sequence_AutoGainInfo, 64, 8)
QOV_WIRE_LAYOUT(sequence_AutoContactInfo, 10, 2)
QOV_WIRE_LAYOUT(sequence_AutoMotionInfo, 4, 1)
QOV_WIRE_LAYOUT(sequence_AutoHeartRateInfo, 32, 8)
QOV_WIRE_LAYOUT(sequence_CfiLfInfo, 1, 1)
QOV_WIRE_LAYOUT(sequence_CfiWfAcInfo, 32, 8)
QOV_WIRE_LAYOUT(sequence_NeedleInfo, 112, 8)
QOV_WIRE_LAYOUT(sequence_StrainProcInfo, 72, 8)
QOV_WIRE_LAYOUT(sequence_ImageBufferInfo, 8, 8)
QOV_WIRE_LAYOUT(sequence_InjectInfo, 4, 2)
QOV_WIRE_LAYOUT(sequence_MatchInfo, 3, 1)
QOV_WIRE_LAYOUT(sequence_ElementTestInfo, 8, 2)
QOV_WIRE_LAYOUT(sequence_NoiseInfo, 4, 2)
QOV_WIRE_LAYOUT(sequence_SendStreamInfo, 6, 2)

QOV_SCRIPT_STRUCTS(QOV_WIRE_REFLECTED_STRUCT)

#define QOV_WIRE_MESSAGE_OF(Native, Wire) QOV_WIRE_MESSAGE(Native)
QOV_SCRIPT_STRUCTS(QOV_WIRE_MESSAGE_OF)

} // namespace qov::comm
