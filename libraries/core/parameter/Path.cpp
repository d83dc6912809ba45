/*
 * Builds a parameter name from prefix and keys: "color " with "a" and "b" gives "color a::b".
 */
#include "core/parameter/Path.h"

namespace qov::parameter {

std::string pathName(const Path& path) {
    std::string name = path.prefix;
    bool first = true;
    for (std::string_view key : path.keys) {
        if (!first) {
            name.append("::");
        }
        name.append(key);
        first = false;
    }
    return name;
}

} // namespace qov::parameter
