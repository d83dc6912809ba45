// The codec of DuplexOutput, VibroOutput and SequenceInfo, compiled here once for every unit that
// reads them.

#include "core/sequence/SequenceInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::DuplexOutput);
QOV_META_INSTANTIATE_RECORD(qov::sequence::VibroOutput);
QOV_META_INSTANTIATE_RECORD(qov::sequence::SequenceInfo);
