/*
 * Turns gain curves given over depth into rows of 256 codes, one code per microsecond of round
 * trip. buildCurves clears the table and gives each named curve the next row; fillCurve then turns
 * depths into times, samples them through gainAt, limits the sum and encodes it. The limiter and
 * the encoder arrive through the constructor, so tables with different code scales share this
 * path.
 */
#include "core/table/TGCBase.h"

#include "core/meta/Errors.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/table/Rounding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qov::table {

namespace {

// With depth in mm and vsound in m/s the result is in µs; halving the speed covers the way there
// and back. 77 mm at 1540 m/s and offset 0 gives 77000 / 770 = 100.
double roundTrip(double depth, double vsound, double offset) {
    return depth * 1000.0 / (vsound * 0.5) + offset;
}

} // namespace

TGCBase::TGCBase(Convert convert, Limit limit)
    : FixedTable<std::uint16_t>(8 * samplesPerCurve), convert_(convert), limit_(limit) {}

double gainAt(const std::vector<GainPoint>& points, int i, std::size_t& cursor) {
    if (points.empty()) {
        return 0.0;
    }
    // The cursor never moves back, so i must not fall between calls that share it.
    while (cursor < points.size() && i > points[cursor].time) {
        ++cursor;
    }
    if (cursor == points.size()) {
        return points.back().gain;
    }
    if (cursor == 0) {
        return points.front().gain;
    }
    // The cursor stopped at a point with time >= i after one with time < i: no zero divisor.
    const GainPoint& a = points[cursor - 1];
    const GainPoint& b = points[cursor];
    // Points of 0 dB at 10 µs and 10 dB at 20 µs give 0 + 5 * 10 / 10 = 5 dB at i = 15.
    return a.gain + (i - a.time) * (b.gain - a.gain) / (b.time - a.time);
}

void TGCBase::fillCurve(driver::HardwareVersion hardware,
                        const std::vector<sequence::TGCInfo>& points, int row,
                        const std::vector<GainPoint>* added, double lensOffset, double vsound,
                        double offset) {
    if (row < 0 || row >= maxCurves_) {
        return;
    }
    std::vector<GainPoint> timed;
    timed.reserve(points.size());
    for (const auto& p : points) {
        timed.push_back({p.v, roundTrip(p.d + lensOffset, vsound, offset)});
    }
    std::size_t cursor = 0;
    std::size_t addedCursor = 0;
    std::uint16_t* out = contents_.data() + static_cast<std::size_t>(row) * samplesPerCurve;
    for (int i = 0; i < samplesPerCurve; ++i) {
        double gain = gainAt(timed, i, cursor);
        if (added) {
            gain += gainAt(*added, i, addedCursor);
        }
        out[i ^ 1] = convert_(hardware, limit_(gain, gainLimit));
    }
}

std::map<std::string, std::int32_t> TGCBase::buildCurves(const Probe& probe,
                                                         const sequence::TgcSection& curves,
                                                         const std::vector<std::string>* selected,
                                                         const UserControlsCalc* controls,
                                                         double vsound, double offset) {
    const double lens = probe.geometry.lensOffset(probe.adapter);
    boost::optional<std::vector<GainPoint>> slider;
    if (selected && controls) {
        const double depth = lens + controls->targetDepth * 10.0;
        // The sliders sit in the middle of three equal depth bands: a depth of 60 mm puts them at
        // 10, 30 and 50 mm. The lens offset is already part of depth.
        slider = std::vector<GainPoint>{
            {controls->topGain, roundTrip(depth / 6.0, vsound, offset)},
            {controls->centerGain, roundTrip(depth / 2.0, vsound, offset)},
            {controls->bottomGain, roundTrip(5.0 * depth / 6.0, vsound, offset)}};
    }

    std::fill(contents_.begin(), contents_.end(), std::uint16_t{0});
    std::map<std::string, std::int32_t> rows;
    int row = 0;
    for (const auto& [name, points] : curves) {
        // Rows count from 0, so with 8 rows the ninth curve fails here; fillCurve would drop it
        // silently.
        if (row >= maxCurves_) {
            throw makeRuntimeError("Too many TGCs: TGC id '", name, "' would be #", maxCurves_);
        }
        if (points.empty()) {
            throw std::runtime_error("TGC id '" + name + "' is empty (need at least one point)");
        }
        // The slider exists only when selected is non-null, so testing it first guards the
        // dereference.
        const bool addSlider =
            slider && std::find(selected->begin(), selected->end(), name) != selected->end();
        fillCurve(probe.capabilities.hardware, points, row, addSlider ? &*slider : nullptr, lens,
                  vsound, offset);
        rows.emplace(name, row);
        ++row;
    }
    return rows;
}

std::uint16_t tgcMaxCode(driver::HardwareVersion hardware, double gain) {
    double code = 0.0;
    if (hardware == driver::HardwareVersion::v2) {
        const double v = std::clamp((gain - 40.0) * (-1.6) / 35.0 - 0.8, -0.8, 0.8);
        code = (v + 2.5) * 13107.0;
    } else {
        code = 32768.0 - (40.0 - gain) * 32768.0 / 40.0;
    }
    return roundSaturated<std::uint16_t>(code);
}

std::uint16_t dtgcCode(double gain) {
    // 20 dB gives 10240; above about 36 dB the code saturates at 65535.
    return roundSaturated<std::uint16_t>(std::pow(10.0, gain / 20.0) * 1024.0);
}

} // namespace qov::table
