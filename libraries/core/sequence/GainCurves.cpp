// The codec of TGCInfo, LateralGainInfo and TgcMaxInfo, compiled here once for every unit that
// reads them.

#include "core/sequence/GainCurves.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::TGCInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::LateralGainInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::TgcMaxInfo);
QOV_META_INSTANTIATE_SECTION(std::vector<qov::sequence::TGCInfo>);
QOV_META_INSTANTIATE_SECTION(std::vector<qov::sequence::LateralGainInfo>);
QOV_META_INSTANTIATE_SECTION(std::vector<qov::sequence::TgcMaxInfo>);
