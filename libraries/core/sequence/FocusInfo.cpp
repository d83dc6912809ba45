// The codec of FocusInfo, DuplexInfo and VibroInfo, compiled here once for every unit that reads
// them.

#include "core/sequence/FocusInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::FocusInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::DuplexInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::VibroInfo);
