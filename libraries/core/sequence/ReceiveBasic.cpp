// The codec of ReceiveBasic, compiled here once for every unit that reads it.

#include "core/sequence/ReceiveBasic.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ReceiveBasic);
