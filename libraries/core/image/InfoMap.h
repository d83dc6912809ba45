#pragma once

#include "core/image/ImageInfo.h"

#include <cstdint>
#include <map>

namespace qov {

/// The description of every stream, by stream key in ascending order; `at` throws
/// std::out_of_range for a key that is absent.
class InfoMap : public std::map<std::uint32_t, ImageInfo> {
public:
    using std::map<std::uint32_t, ImageInfo>::map;
};

} // namespace qov
