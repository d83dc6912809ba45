// The codec of SetupInfo and NetworkInfo, compiled here once for every unit that reads them.

#include "core/sequence/SetupInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::SetupInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::NetworkInfo);
