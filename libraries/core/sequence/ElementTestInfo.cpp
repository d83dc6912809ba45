// The codec of ElementTestInfo and NoiseInfo, compiled here once for every unit that reads them.

#include "core/sequence/ElementTestInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ElementTestInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::NoiseInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::ElementTestInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::NoiseInfo);
