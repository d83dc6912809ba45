// The codec of VibroProcInfo, compiled here once for every unit that reads it.

#include "core/sequence/VibroProcInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::VibroProcInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::VibroProcInfo);
