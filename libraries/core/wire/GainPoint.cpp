/*
 * Compares gain points exactly, with no tolerance; a NaN makes them unequal.
 */
#include "core/wire/GainPoint.h"

namespace qov::sequence {

bool operator==(const TGCInfo& a, const TGCInfo& b) {
    return a.v == b.v && a.d == b.d;
}

bool operator!=(const TGCInfo& a, const TGCInfo& b) {
    return !(a == b);
}

} // namespace qov::sequence
