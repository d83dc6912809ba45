// The codec of AutoContactInfo, compiled here once for every unit that reads it.

#include "core/sequence/AutoContactInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::AutoContactInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::AutoContactInfo);
