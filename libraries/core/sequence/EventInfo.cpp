// The codec of RxMapping, EventInfo and EventRepeat, compiled here once for every unit that reads
// them.

#include "core/sequence/EventInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::RxMapping);
QOV_META_INSTANTIATE_RECORD(qov::sequence::EventInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::EventRepeat);
