// The codec of TransmitInfo, compiled here once for every unit that reads it.

#include "core/sequence/TransmitInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::TransmitInfo);
