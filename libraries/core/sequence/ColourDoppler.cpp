// The codec of CfiLfInfo, CfiWfAcInfo and CfiProcInfo, compiled here once for every unit that reads
// them.

#include "core/sequence/ColourDoppler.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::CfiLfInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::CfiWfAcInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::CfiProcInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::CfiLfInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::CfiWfAcInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::CfiProcInfo);
