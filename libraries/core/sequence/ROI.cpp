// The codec of ROI, compiled here once for every unit that reads it.

#include "core/sequence/ROI.h"

#include "core/meta/Codec.h"

QOV_META_INSTANTIATE_RECORD(qov::sequence::ROI);
