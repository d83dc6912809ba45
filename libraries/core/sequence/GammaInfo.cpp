// The codec of GammaInfo, compiled here once for every unit that reads it.

#include "core/sequence/GammaInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::GammaInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::GammaInfo);
