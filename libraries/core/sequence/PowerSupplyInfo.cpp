// The codec of PowerSupplyInfo, compiled here once for every unit that reads it.

#include "core/sequence/PowerSupplyInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::PowerSupplyInfo);
