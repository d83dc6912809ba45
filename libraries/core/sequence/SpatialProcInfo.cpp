// The codec of SpatialProcInfo, compiled here once for every unit that reads it.

#include "core/sequence/SpatialProcInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::SpatialProcInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::SpatialProcInfo);
