#pragma once

// Parameter names of record fields: a prefix ("color ", "probe::") followed by the keys.

#include <string>
#include <string_view>
#include <vector>

namespace qov::parameter {

struct Path {
    /// Field keys, outermost first; they name static texts.
    std::vector<std::string_view> keys;
    std::string prefix;
};

/// The prefix followed directly by the keys joined by "::"; nothing trimmed or checked.
std::string pathName(const Path& path);

} // namespace qov::parameter
