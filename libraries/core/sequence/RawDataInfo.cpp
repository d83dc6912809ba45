/*
 * Compiles the record and section codecs of RawDataInfo and defines its equality out of line, so
 * both work from the field list in the header.
 */
#include "core/sequence/RawDataInfo.h"

#include "core/meta/Codec.h"
#include "core/meta/Record.h"

namespace qov::sequence {

bool operator==(const RawDataInfo& a, const RawDataInfo& b) {
    return meta::equalFields(a, b);
}

bool operator!=(const RawDataInfo& a, const RawDataInfo& b) {
    return !(a == b);
}

} // namespace qov::sequence

QOV_META_INSTANTIATE_RECORD(qov::sequence::RawDataInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::RawDataInfo);
