// The codec of Decimation, compiled here once for every unit that reads it.

#include "core/sequence/Decimation.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::Decimation);
