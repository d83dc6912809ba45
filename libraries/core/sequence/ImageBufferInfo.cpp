// The codec of ImageBufferInfo, InjectInfo and MatchInfo, compiled here once for every unit that
// reads them.

#include "core/sequence/ImageBufferInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ImageBufferInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::InjectInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::MatchInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::ImageBufferInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::InjectInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::MatchInfo);
