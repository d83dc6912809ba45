// The codec of StrainProcInfo, compiled here once for every unit that reads it.

#include "core/sequence/StrainProcInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::StrainProcInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::StrainProcInfo);
