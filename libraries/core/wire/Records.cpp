// Equality of the wire records: every field compared in record order.

#include "core/log/Filters.h"
#include "core/wire/Calibration.h"
#include "core/wire/Events.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/Playback.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/Test.h"

#include "core/util/TieEquality.h"

namespace qov::comm {
// The field lists are written by hand: a field added to a record must be added here too, or two
// records that differ only in it compare equal. Each call stands in its record's own namespace,
// where the header declares the operators and argument-dependent lookup finds them.
QOV_TIE_EQUALITY(Message, r.command, r.id)
QOV_TIE_EQUALITY(hdr, r.block, r.offset, r.size, r.last)
QOV_TIE_EQUALITY(MaybeError, r.error)
QOV_TIE_EQUALITY(MaybeProbe, r.probe)
} // namespace qov::comm

namespace qov {
QOV_TIE_EQUALITY(CaseTemperature, r.temperature, r.error)
QOV_TIE_EQUALITY(StatusInfo, r.frameRate, r.percentA, r.batteryPercent, r.readingA, r.readingB,
                 r.readingC, r.readingD, r.temperaturePercent, r.temperatureDegrees, r.fanDetected,
                 r.fanEnabled, r.noContact, r.chargingStatus, r.hardwareVersion, r.thermistors,
                 r.namedReadingsA, r.namedReadingsB)
QOV_TIE_EQUALITY(FreezeInfo, r.type, r.running)
QOV_TIE_EQUALITY(ButtonInfo, r.button, r.detail)
QOV_TIE_EQUALITY(ShutdownInfo, r.type, r.seconds)
QOV_TIE_EQUALITY(RawDataRequestInfo, r.start, r.end, r.compression)
QOV_TIE_EQUALITY(RawDataResponseInfo, r.available, r.count, r.size, r.fileName)
QOV_TIE_EQUALITY(BufferedImageRequestInfo, r.dataType, r.firstFlag, r.secondFlag, r.values)
} // namespace qov

namespace qov::cine {
// An unset bound differs from a bound of 0, so (true, none, none) and (true, 0, none) are unequal.
QOV_TIE_EQUALITY(Playback, r.playing, r.start, r.end)
} // namespace qov::cine

namespace qov::test {
QOV_TIE_EQUALITY(Run, r.type, r.arguments)
QOV_TIE_EQUALITY(Result, r.type, r.status, r.message)
} // namespace qov::test

namespace qov::inertial {
QOV_TIE_EQUALITY(CalibrationInfo, r.result, r.calibrationTypes, r.numbers, r.progress)
} // namespace qov::inertial

namespace qov::parameter {
// Units are compared as they stand, without conversion: the same number with and without units is
// unequal. Comparing Values relies on this operator for its elements.
QOV_TIE_EQUALITY(Value, r.param, r.value, r.units)
QOV_TIE_EQUALITY(Values, r.values)
} // namespace qov::parameter
