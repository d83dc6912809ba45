// The codec of AutoHeartRateInfo, compiled here once for every unit that reads it.

#include "core/sequence/AutoHeartRateInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::AutoHeartRateInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::AutoHeartRateInfo);
