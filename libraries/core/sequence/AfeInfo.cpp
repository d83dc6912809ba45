// The codec of AfeInfo, compiled here once for every unit that reads it.

#include "core/sequence/AfeInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::AfeInfo);
