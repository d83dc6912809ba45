// The codec of ApodizationInfo, compiled here once for every unit that reads it.

#include "core/sequence/ApodizationInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ApodizationInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::ApodizationInfo);
