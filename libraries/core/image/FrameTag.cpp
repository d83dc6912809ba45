// Equality of the frame tag and its parts: every field compared in record order.

#include "core/image/FrameTag.h"

#include <tuple>

#define QOV_TAG_EQUALITY(Type, ...)                                                                \
    bool operator==(const Type& a, const Type& b) {                                                \
        const auto fields = [](const Type& r) { return std::tie(__VA_ARGS__); };                   \
        return fields(a) == fields(b);                                                             \
    }                                                                                              \
    bool operator!=(const Type& a, const Type& b) {                                                \
        return !(a == b);                                                                          \
    }

namespace qov::comm {
QOV_TAG_EQUALITY(TagMatch, r.first, r.second)
} // namespace qov::comm

namespace qov::test {
QOV_TAG_EQUALITY(Elements, r.values, r.codes, r.flag)
} // namespace qov::test

namespace qov {
QOV_TAG_EQUALITY(FrameTag, r.streamId, r.timestamp, r.checksum, r.tgc, r.gridRows, r.gridColumns,
                 r.gridValues, r.inertial, r.audio, r.heartRate, r.needle, r.match, r.elements)
} // namespace qov
