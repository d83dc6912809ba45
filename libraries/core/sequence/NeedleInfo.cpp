// The codec of NeedleInfo, compiled here once for every unit that reads it.

#include "core/sequence/NeedleInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::NeedleInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::NeedleInfo);
