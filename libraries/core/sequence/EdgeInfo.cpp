// The codec of EdgeInfo, compiled here once for every unit that reads it.

#include "core/sequence/EdgeInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::EdgeInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::EdgeInfo);
