// The codec of InertialInfo, compiled here once for every unit that reads it.

#include "core/sequence/InertialInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::InertialInfo);
