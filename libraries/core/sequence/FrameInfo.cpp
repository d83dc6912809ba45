// The codec of FrameInfo, compiled here once for every unit that reads it.

#include "core/sequence/FrameInfo.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::FrameInfo);
