// The codec of ReceiveInfo, compiled here once for every unit that reads it.

#include "core/sequence/ReceiveInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ReceiveInfo);
