// The codec of EnvLogInfo, compiled here once for every unit that reads it.

#include "core/sequence/EnvLogInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::EnvLogInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::EnvLogInfo);
