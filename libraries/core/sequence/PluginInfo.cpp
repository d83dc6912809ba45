// The codec of PluginInfo and SendStreamInfo, compiled here once for every unit that reads them.

#include "core/sequence/PluginInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::PluginInfo);
QOV_META_INSTANTIATE_RECORD(qov::sequence::SendStreamInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::PluginInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::SendStreamInfo);
