#pragma once

// Image buffers of a script ("imagebuffer"), test data injected into them ("inject") and
// the matching of images to their descriptions ("match").
// Their settings are not read yet: each block must be empty ({} or nothing).

#include "core/meta/Record.h"

#include <map>
#include <string>

namespace qov::sequence {

struct ImageBufferInfo {};

inline auto qovFields(const ImageBufferInfo*) {
    return meta::fields<ImageBufferInfo>();
}

QOV_RECORD_EQUALITY(ImageBufferInfo)

using ImageBufferSection = std::map<std::string, ImageBufferInfo>;

struct InjectInfo {};

inline auto qovFields(const InjectInfo*) {
    return meta::fields<InjectInfo>();
}

QOV_RECORD_EQUALITY(InjectInfo)

using InjectSection = std::map<std::string, InjectInfo>;

struct MatchInfo {};

inline auto qovFields(const MatchInfo*) {
    return meta::fields<MatchInfo>();
}

QOV_RECORD_EQUALITY(MatchInfo)

using MatchSection = std::map<std::string, MatchInfo>;

} // namespace qov::sequence
