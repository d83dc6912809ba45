/*
 * Works out which lines of a spectrum strip are in view and which values its vertical axis covers.
 * velocityRange and depthRange compute the full range from the stream's parameters;
 * followVelocityGate and followDepthGate carry an existing gate over to such a range.
 * validateGateSize picks the matching pair by stream type and falls back to the full range when no
 * adjusted gate results. The top and bottom of a gate may carry different units, so they are
 * converted before being combined.
 */
#include "gui/process/offline/GateSize.h"

#include "core/units/Conversion.h"

#include <algorithm>
#include <cmath>

namespace qov::process {

namespace {

bool convertible(const Quantity& a, const Quantity& b) {
    return units::isConvertible(a.unit, b.unit);
}

} // namespace

std::pair<int, int> stripWindowForTimes(int n, const ImageInfo& info, std::uint64_t first,
                                        std::uint64_t last, std::uint64_t cursor) {
    if (!info.spectral || info.spectral->lrp == 0) {
        return {0, 0};
    }
    // Nanoseconds per line. The cast can leave zero even for a nonzero lrp, and p is a divisor
    // below.
    const std::uint64_t p = static_cast<std::uint32_t>(info.spectral->lrp * 1000u);
    if (p == 0) {
        return {0, 0};
    }
    // The last frame's time marks its start, so one frame's worth of lines is added. With p =
    // 1,000,000, 100 lines per frame and 900 ms between first and last, this gives 1000 lines.
    const std::uint64_t total = last - first + p * info.size.numberOfLines;
    std::uint64_t lines = (total + p / 2) / p;
    std::uint64_t cursorLine = lines;
    if (cursor != 0) {
        const std::uint64_t k = cursor - first;
        // A cursor beyond the recorded end lengthens the strip so that it can still be shown.
        lines = (std::max(total, k) + p / 2) / p;
        cursorLine = (k + p / 2) / p;
    }
    const auto linesS = static_cast<std::int64_t>(lines);
    const auto cursorS = static_cast<std::int64_t>(cursorLine);
    std::int64_t start = 0;
    if (linesS >= n && cursorS - n / 2 >= 0) {
        start = std::min<std::int64_t>(cursorS - n / 2, linesS - n);
    }
    return {static_cast<int>(start), static_cast<int>(cursorS - start)};
}

std::pair<int, int> stripWindow(int n, const std::vector<Image>& frames, std::uint64_t cursor) {
    if (frames.empty()) {
        return {0, 0};
    }
    // The first frame's info stands for the whole strip, and the frames must be in time order.
    return stripWindowForTimes(n, frames.front().info(), frames.front().time(),
                               frames.back().time(), cursor);
}

// The pointer refers into the map, so it is valid just as long as that entry is.
const ImageInfo* spectralEntry(const InfoMap& map) {
    for (const auto& [key, info] : map) {
        if (info.type == DataType::mPreScan || info.type == DataType::pwSpectrum) {
            return &info;
        }
    }
    return nullptr;
}

OptionalGate velocityRange(const ImageInfo& info, const Angle& angle) {
    if (info.type != DataType::pwSpectrum || !info.spectral || !info.pwDoppler) {
        return boost::none;
    }
    // A given angle takes precedence over the one stored with the stream.
    const double degrees = angle ? *angle : info.pwDoppler->angleCorrect;
    const double radians = Quantity(degrees, UnitType::degrees).valueIn(UnitType::rad);
    // A vsound of 1540, txFrequency of 5 and prp of 200 give 0.77 m/s at 0°, and twice that at
    // 60°, where the cosine is 0.5.
    const double span = info.vsound / (2.0 * info.pwDoppler->txFrequency * info.spectral->prp) /
                        std::abs(std::cos(radians));
    return GateSize{Quantity(span, UnitType::mPerS), Quantity(0.0, UnitType::cmPerS)};
}

OptionalGate centredVelocityRange(const InfoMap& map, const Angle& angle) {
    const ImageInfo* entry = spectralEntry(map);
    if (!entry) {
        return boost::none;
    }
    OptionalGate range = velocityRange(*entry, angle);
    if (range) {
        // Taken before either end changes. A range of 0.77 m/s to 0 becomes 0.385 m/s to −38.5
        // cm/s, each end keeping its unit.
        const Quantity half((range->top.value + range->bottom.valueIn(range->top.unit)) / 2.0,
                            range->top.unit);
        range->top.value -= half.value;
        range->bottom.value -= half.valueIn(range->bottom.unit);
    }
    return range;
}

OptionalGate depthRange(const ImageInfo& info) {
    if (info.type != DataType::mPreScan) {
        return boost::none;
    }
    // The factor 0.5 accounts for the echo's way there and back. With 399 samples, a sampling rate
    // of 10 and a vsound of 1540 the bottom lies at 30.8 mm.
    const double bottom =
        (info.size.samplesPerLine + 1.0) / info.samplingRate * info.vsound * 0.5 * 0.001;
    return GateSize{Quantity(0.0, UnitType::mm), Quantity(bottom, UnitType::mm)};
}

OptionalGate depthRangeOf(const InfoMap& map) {
    const ImageInfo* entry = spectralEntry(map);
    return entry ? depthRange(*entry) : boost::none;
}

// Velocities here run from the full span down to 0, not centred on zero as in validateGateSize.
OptionalGate dataRange(const InfoMap& map, const Angle& angle) {
    const ImageInfo* entry = spectralEntry(map);
    if (!entry) {
        return boost::none;
    }
    return entry->type == DataType::pwSpectrum ? velocityRange(*entry, angle) : depthRange(*entry);
}

bool isNear(const Quantity& a, const Quantity& b) {
    // The tolerance is 5 % of b, so swapping the arguments can change the answer. For b = 0 it is
    // zero, and the strict comparison fails even for equal values.
    return std::abs(a.value - b.valueIn(a.unit)) < std::abs(0.05 * b.valueIn(a.unit));
}

// The lower bound is tested first and wins if the bounds cross. A clamped result has the bound's
// unit, not that of q.
Quantity clampQuantity(const Quantity& q, const Quantity& lower, const Quantity& upper) {
    if (q.compare(lower) < 0) {
        return lower;
    }
    if (q.compare(upper) > 0) {
        return upper;
    }
    return q;
}

OptionalGate followDepthGate(const OptionalGate& current, const OptionalGate& range) {
    if (!current || !range || !convertible(current->top, range->top)) {
        return boost::none;
    }
    const auto unit = range->top.unit;
    auto q = [unit](double v) { return Quantity(v, unit); };
    const double newTop = range->top.value;
    const double newBottom = range->bottom.valueIn(unit);
    const double top = current->top.valueIn(unit);
    const double bottom = current->bottom.valueIn(unit);
    // Keeps the gate's height where possible and moves the gate instead: 20 to 40 mm in a range of
    // 0 to 30 becomes 10 to 30.
    const Quantity extent =
        clampQuantity(q(bottom - top), Quantity(5.0, UnitType::mm), q(newBottom - newTop));
    const double e = extent.valueIn(unit);
    const Quantity b = clampQuantity(q(bottom), q(newTop + e), q(newBottom));
    // Depends on the bottom already being settled: a 10 to 12 mm gate grows to 5 mm upwards,
    // becoming 7 to 12.
    const Quantity t = clampQuantity(q(top), q(newTop), q(b.valueIn(unit) - e));
    if (isNear(t, range->top) && isNear(b, range->bottom)) {
        return boost::none;
    }
    return GateSize{t, b};
}

OptionalGate followDepthGateOf(const OptionalGate& current, const InfoMap& map) {
    return followDepthGate(current, depthRangeOf(map));
}

OptionalGate followVelocityGate(const OptionalGate& current, const OptionalGate& range) {
    if (!range) {
        return current;
    }
    if (!current || !convertible(current->top, range->top)) {
        return boost::none;
    }
    const auto unit = range->top.unit;
    const double newTop = range->top.value;
    const double newBottom = range->bottom.valueIn(unit);
    const double top = current->top.valueIn(unit);
    const double bottom = current->bottom.valueIn(unit);
    const double newExtent = newBottom - newTop;
    const double curExtent = bottom - top;
    if (curExtent == 0.0 || !std::isfinite(curExtent)) {
        // A gate without height places no baseline: show the full range.
        return boost::none;
    }
    // Fraction of the height at which zero lies, which the new gate keeps. A gate from 0.6 to −0.2
    // has r = 0.75; in a range from 0.5 to −0.5 it becomes 0.75 to −0.25.
    const double r = (0.0 - top) / curExtent;
    // Preserves the direction of an inverted gate: −0.2 to 0.6 in that same range becomes −0.25 to
    // 0.75.
    const double sigma = (newExtent < 0) != (curExtent < 0) ? -1.0 : 1.0;
    const double a = sigma * (newBottom + newTop);
    const double b = sigma * 2.0 * newTop;
    // For a range centred on zero the limits keep the zero line within the gate.
    const double t = std::clamp(-(sigma * r * newExtent), std::min(a, b), std::max(a, b));
    const Quantity topQ(t, unit);
    const Quantity bottomQ(t + sigma * newExtent, unit);
    // None stands for the full range here, and validateGateSize then substitutes the range itself.
    if (isNear(topQ, range->top) && isNear(bottomQ, range->bottom)) {
        return boost::none;
    }
    return GateSize{topQ, bottomQ};
}

OptionalGate validateGateSize(const OptionalGate& stored, const InfoMap& map, const Angle& angle) {
    const ImageInfo* entry = spectralEntry(map);
    if (!entry) {
        return boost::none;
    }
    OptionalGate range;
    OptionalGate result;
    if (entry->type == DataType::mPreScan) {
        range = depthRange(*entry);
        result = followDepthGate(stored, range);
    } else {
        range = centredVelocityRange(map, angle);
        // If the stream lacks the data for a velocity range, the stored gate comes back unchanged.
        result = followVelocityGate(stored, range);
    }
    return result ? result : range;
}

std::pair<double, double> lineTiming(int lines, const InfoMap& map) {
    const ImageInfo* entry = spectralEntry(map);
    if (!entry || !entry->spectral) {
        return {0.0, 0.0};
    }
    // An lrp of 500 means 0.5 ms per line, so 400 lines last 200 ms.
    const double t = entry->spectral->lrp * 0.001;
    return {lines * t, t};
}

} // namespace qov::process
