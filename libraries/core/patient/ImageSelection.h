#pragma once

#include "core/image/ImageMatch.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov::patient {

/// Names images either by a closed time range on one image of an image set, or, without
/// a range, by a list of matches.
struct ImageSelection {
    struct Range {
        ImageMatch from;
        ImageMatch to;
    };

    std::int32_t imageIndex = 0; ///< the image of a set that the range applies to
    boost::optional<Range> range;
    std::vector<ImageMatch> matches; ///< read only when there is no range
};

} // namespace qov::patient
