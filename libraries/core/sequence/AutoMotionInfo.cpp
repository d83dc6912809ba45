// The codec of AutoMotionInfo, compiled here once for every unit that reads it.

#include "core/sequence/AutoMotionInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::AutoMotionInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::AutoMotionInfo);
