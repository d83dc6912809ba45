// The codec of TransmitBasic, compiled here once for every unit that reads it.

#include "core/sequence/TransmitBasic.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::TransmitBasic);
