#pragma once

// The colour map of an image stream: which map image, in which direction, and which part
// of the resulting colour table is transparent.

#include "core/enums/types/ImageEnums.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace qov {

struct MapSettings {
    /// Name of a map image under the colour-map folder, such as "tdi/4.png".
    std::string mapId;
    /// Table entry i takes image row i when set, row 255 - i otherwise.
    bool mapInvert = false;
    /// Opacity of the visible entries of a strain table.
    double mapOpacity = 1.0;
    /// Entries below it (for velocity: within it of entry 127) are transparent.
    std::uint8_t mapCutoff = 5;
};

inline auto qovFields(const MapSettings*) {
    using namespace meta;
    using R = MapSettings;
    return fields(field("map id", &R::mapId).required(), field("map invert", &R::mapInvert),
                  field("map opacity", &R::mapOpacity).range(0.0, 1.0),
                  field("map cutoff", &R::mapCutoff))
        .flow();
}

QOV_RECORD_EQUALITY(MapSettings)

/// The resource path of a map image, ":/maps/" followed by the id; none for an empty id and
/// for an id that could leave the folder (absolute, with a scheme or drive, with "..").
boost::optional<std::string> colorMapPath(std::string_view mapId);

/// Entries of a 256-entry colour table, both ends inclusive; empty when last < first.
struct TableEntries {
    int first = 0;
    int last = -1;

    bool empty() const { return last < first; }
    bool contains(int entry) const { return first <= entry && entry <= last; }
};

/// The entries of a colour-flow table that a cutoff makes transparent: for velocity the
/// band from 127 - cutoff to 126 + cutoff around zero flow, for the other types the entries
/// below the cutoff; always within 0 to 255.
TableEntries transparentEntries(CfiType type, std::uint8_t cutoff);

} // namespace qov
