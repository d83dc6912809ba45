// The codec of SCurveInfo and ScaleInfo, compiled here once for every unit that reads them.

#include "core/sequence/SCurveInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::SCurveInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::ScaleInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::SCurveInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::ScaleInfo);
