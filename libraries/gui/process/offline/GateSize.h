#pragma once

// Which lines of a spectrum strip are in view and which values its vertical axis shows.

#include "core/display/GateInfo.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qov::process {

using GateSize = GateInfo;
using OptionalGate = boost::optional<GateSize>;
using Angle = boost::optional<double>;

/// (first visible line, cursor column within the window). `cursor` is a time in ns, 0 for
/// none: the window keeps the cursor, else the newest line, in its middle.
std::pair<int, int> stripWindowForTimes(int visibleLines, const ImageInfo& info,
                                        std::uint64_t first, std::uint64_t last,
                                        std::uint64_t cursor);
std::pair<int, int> stripWindow(int visibleLines, const std::vector<Image>& frames,
                                std::uint64_t cursor);

/// The layer-1 entry: the first stream of type "M pre-scan" or "PW spectrum".
const ImageInfo* spectralEntry(const InfoMap& map);

OptionalGate velocityRange(const ImageInfo& info, const Angle& angle);
OptionalGate centredVelocityRange(const InfoMap& map, const Angle& angle);
OptionalGate depthRange(const ImageInfo& info);
OptionalGate depthRangeOf(const InfoMap& map);
OptionalGate dataRange(const InfoMap& map, const Angle& angle);

OptionalGate followVelocityGate(const OptionalGate& current, const OptionalGate& range);
OptionalGate followDepthGate(const OptionalGate& current, const OptionalGate& range);
OptionalGate followDepthGateOf(const OptionalGate& current, const InfoMap& map);
OptionalGate validateGateSize(const OptionalGate& stored, const InfoMap& map, const Angle& angle);

/// Duration of n lines and of one line, in ms; (0, 0) without a spectral description.
std::pair<double, double> lineTiming(int lines, const InfoMap& map);

bool isNear(const Quantity& a, const Quantity& b);
Quantity clampQuantity(const Quantity& q, const Quantity& lower, const Quantity& upper);

inline OptionalGate pwVelocityRange(const InfoMap& map, const Angle& angle) {
    return centredVelocityRange(map, angle);
}
inline OptionalGate reconcilePwRange(const OptionalGate& current, const OptionalGate& range) {
    return followVelocityGate(current, range);
}
inline OptionalGate mDepthRange(const InfoMap& map) {
    return depthRangeOf(map);
}
inline OptionalGate reconcileMRange(const OptionalGate& current, const InfoMap& map) {
    return followDepthGateOf(current, map);
}

} // namespace qov::process
