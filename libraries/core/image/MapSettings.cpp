#include "core/image/MapSettings.h"

#include <algorithm>

namespace qov {

boost::optional<std::string> colorMapPath(std::string_view mapId) {
    // The id comes from presets and from the scanner; it may only name a file below the
    // map folder.
    if (mapId.empty() || mapId.front() == '/' ||
        mapId.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) {
        return boost::none;
    }
    std::size_t start = 0;
    while (start <= mapId.size()) {
        const std::size_t end = std::min(mapId.find('/', start), mapId.size());
        if (mapId.substr(start, end - start) == "..") {
            return boost::none;
        }
        start = end + 1;
    }
    return std::string(":/maps/").append(mapId);
}

TableEntries transparentEntries(CfiType type, std::uint8_t cutoff) {
    constexpr int zeroFlow = 127;
    constexpr int lastEntry = 255;
    if (type == CfiType::velocity) {
        return {std::max(0, zeroFlow - cutoff), std::min(lastEntry, zeroFlow - 1 + cutoff)};
    }
    return {0, std::min(lastEntry, cutoff - 1)};
}

} // namespace qov
