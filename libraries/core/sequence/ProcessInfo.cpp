// The codec of ProcessInfo and ImageConfig, compiled here once for every unit that reads them.

#include "core/sequence/ProcessInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ProcessInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::ImageConfig);
QOV_META_INSTANTIATE_SECTION(std::vector<qov::sequence::ProcessInfo>);
