// The codec of EnhanceInfo, compiled here once for every unit that reads it.

#include "core/sequence/EnhanceInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::EnhanceInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::EnhanceInfo);
