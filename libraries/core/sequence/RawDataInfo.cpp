#include "core/sequence/RawDataInfo.h"

#include <tuple>

namespace qov::sequence {

bool operator==(const RawDataInfo& a, const RawDataInfo& b) {
    return std::tie(a.id, a.size, a.storeImu, a.info, a.freq, a.focus, a.depth) ==
           std::tie(b.id, b.size, b.storeImu, b.info, b.freq, b.focus, b.depth);
}

bool operator!=(const RawDataInfo& a, const RawDataInfo& b) {
    return !(a == b);
}

} // namespace qov::sequence
