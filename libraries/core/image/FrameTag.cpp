// Equality of the frame tag and its parts: every field compared in record order.

#include "core/image/FrameTag.h"

#include "core/util/TieEquality.h"

namespace qov::comm {
QOV_TIE_EQUALITY(TagMatch, r.first, r.second)
} // namespace qov::comm

namespace qov::test {
QOV_TIE_EQUALITY(Elements, r.values, r.codes, r.flag)
} // namespace qov::test

namespace qov {
QOV_TIE_EQUALITY(FrameTag, r.streamId, r.timestamp, r.checksum, r.tgc, r.gridRows, r.gridColumns,
                 r.gridValues, r.inertial, r.audio, r.heartRate, r.needle, r.match, r.elements)
} // namespace qov
