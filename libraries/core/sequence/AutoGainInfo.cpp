// The codec of AutoGainInfo, compiled here once for every unit that reads it.

#include "core/sequence/AutoGainInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::AutoGainInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::AutoGainInfo);
