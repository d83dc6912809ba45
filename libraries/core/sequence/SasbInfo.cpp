// The codec of SasbInfo, compiled here once for every unit that reads it.

#include "core/sequence/SasbInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::SasbInfo);
QOV_META_INSTANTIATE_SECTION(qov::sequence::SasbInfo);
