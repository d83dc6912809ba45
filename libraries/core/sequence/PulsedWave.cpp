// The codec of PwWfInfo and PwFftInfo, compiled here once for every unit that reads them.

#include "core/sequence/PulsedWave.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::PwWfInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::PwFftInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::PwWfInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::PwFftInfo);
