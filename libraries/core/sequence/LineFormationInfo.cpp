// The codec of LineFormationInfo, compiled here once for every unit that reads it.

#include "core/sequence/LineFormationInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::LineFormationInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::LineFormationInfo);
