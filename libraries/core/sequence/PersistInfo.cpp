// The codec of PersistInfo and FlashSuppressInfo, compiled here once for every unit that reads
// them.

#include "core/sequence/PersistInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::PersistInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::FlashSuppressInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::PersistInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::FlashSuppressInfo);
