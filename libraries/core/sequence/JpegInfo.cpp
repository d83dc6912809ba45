// The codec of JpegInfo, compiled here once for every unit that reads it.

#include "core/sequence/JpegInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::JpegInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::JpegInfo);
