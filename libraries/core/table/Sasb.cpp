/*
 * Fills a fixed table with one record per sample depth, telling how to combine a line with its 31
 * neighbours on one side. build first derives the line step, beam cone and sample spacing, then
 * for each depth computes a sample index, weight and phase per neighbour, and finally normalises
 * the weights and stores everything as 16-bit values. A record holds four runs of 32 values:
 * indices, weights, sines and cosines. Records past the image's sample count stay zero.
 */
#include "core/table/Sasb.h"

#include "core/image/ImageInfo.h"
#include "core/probe/Probe.h"
#include "core/table/Rounding.h"
#include "core/table/SequenceOutput.h"
#include "core/table/Windows.h"
#include "core/units/Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace qov::table {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double fixedOne = 32767.0;

// Holds full-precision values until the whole record is known, since the weights can be scaled
// only after their sum is.
struct Slot {
    std::int64_t index = 0;
    double weight = 0.0;
    double phase = 0.0;
};

} // namespace

void Sasb::build(const ImageInfo& image, const SequenceOutput& sequence,
                 const sequence::SasbSection& sasb, const Probe& probe) {
    if (sasb.empty()) {
        throw std::runtime_error("Sasb references missing sasb node'");
    }
    const sequence::SasbInfo& settings = sasb.begin()->second;

    const double mmToM = units::conversionFactor(UnitType::mm, UnitType::m);
    const double umToM = units::conversionFactor(UnitType::um, UnitType::m);
    const double degToRad = units::conversionFactor(UnitType::degrees, UnitType::rad);
    const double mmToUm = units::conversionFactor(UnitType::mm, UnitType::um);
    const double mhzToHz = units::conversionFactor(UnitType::MHz, UnitType::Hz);

    // Line geometry: the step between lines, across the array or around an apex.
    const double lines = image.size.numberOfLines;
    const bool hasLines = !image.lines.empty() && lines > 0;
    const double pitch = probe.geometry.pitch;
    const double e =
        hasLines ? (image.lines.back().rxElement - image.lines.front().rxElement) / lines : 0.0;
    double a = 0.0;
    double x = 0.0;
    double radius = 0.0;
    // Lines that share one element differ by steering angle, so only the angular step a is set.
    // Otherwise the step is x micrometres along the array, and a curved probe also gets the angle
    // which that step spans at its radius.
    if (std::abs(e) < 1e-6) {
        a = hasLines ? std::abs((image.lines.back().angle - image.lines.front().angle) / lines) *
                           degToRad
                     : 0.0;
    } else {
        x = e * pitch;
        radius = probe.geometry.radius;
        if (std::abs(radius) < 1e-6) {
            radius = 0.0;
        } else {
            a = std::abs(std::atan2(x, radius * mmToUm));
        }
    }
    const double h = pitch * probe.capabilities.txChannels * 0.5;
    const double lens = probe.geometry.lensOffset(probe.adapter);
    const double fs = image.samplingRate * mhzToHz;
    const double f1 =
        (settings.shallowFreq != 0.0 ? settings.shallowFreq : sequence.shallowFreq) * mhzToHz;
    const double f2 = (settings.deepFreq != 0.0 ? settings.deepFreq : sequence.deepFreq) * mhzToHz;
    const double zf = sequence.filterDepth;
    const double c = settings.vsound;
    const double delay = image.delaySamples;

    std::fill(contents_.begin(), contents_.end(), std::int16_t{0});
    const std::uint32_t count = std::min<std::uint32_t>(image.size.samplesPerLine, records);
    if (count == 0) {
        return;
    }

    // Radii are measured from the apex of a curved array, so the array surface lies at rm and a
    // flat array has rm = 0.
    const double rm = radius * mmToM;
    const double focus = (lens + settings.focus) * mmToM + rm;
    const double focusDepth = focus - rm;
    const double tangent = h * umToM / focusDepth;
    const double dx = x * umToM;
    // Echoes travel both ways, hence the halving: 1540 m/s at 40 MHz gives 19.25 micrometres per
    // sample.
    const double dz = c / fs / 2.0;
    const double s0 = (lens + settings.transition) * mmToM / dz - delay;

    std::array<Slot, slots> record;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double r = rm + dz * (i + delay);
        // Half the beam width: the cone shrinks towards the focus and opens again behind it. The
        // floor of one line step keeps the line itself in use at the focus of a linear scan.
        const double w = std::max(tangent * std::abs(focus - r), dx);
        const double width = 2.0 * w;
        for (int s = 0; s < slots; ++s) {
            const int k = slots - 1 - s;
            Slot& slot = record[static_cast<std::size_t>(s)];
            slot = Slot{i, 0.0, 0.0};
            const double n = a == 0.0 ? dx * k : r * std::sin(k * a);
            // Above the transition depth the line passes through alone, with its own sample and no
            // rotation.
            if (i < s0) {
                slot.weight = k == 0 ? 1.0 : 0.0;
                continue;
            }
            if (n >= w) {
                continue;
            }
            double q = 0.0;
            double base = 0.0;
            if (a == 0.0) {
                q = std::sqrt((r - focus) * (r - focus) + (dx * k) * (dx * k));
                base = focus;
            } else {
                q = std::sqrt(focus * focus + r * r - 2.0 * focus * r * std::cos(k * a));
                base = focusDepth;
            }
            // The path runs through the focus: q is subtracted in front of it and added behind it.
            // For k = 0 this reduces to the point's own depth, so u comes out as i.
            double t = (r < focus ? base - q : base + q) * 2.0 / c;
            const double uReal = t * fs - delay + 0.5;
            const std::int64_t u =
                std::isnan(uReal) ? 0 : roundSaturated<std::int64_t>(std::trunc(uReal));
            if (u < 0 || u >= static_cast<std::int64_t>(count)) {
                continue;
            }
            const double z = dz * (u + delay) / mmToM;
            // Frequency falls or rises linearly to the filter depth and then holds: from 5 to 3
            // MHz over 100 mm, a depth of 50 mm uses 4 MHz.
            const double f = z >= zf ? f2 : (f2 - f1) * z / zf + f1;
            if (settings.fineDelays) {
                // Leaves only the part of the delay that rounding to a whole sample lost, so the
                // phase corrects that remainder.
                t -= (u + delay) / fs;
            }
            slot.index = u;
            slot.weight = windowValue(settings.window, 1, n, width);
            slot.phase = 2.0 * pi * f * t;
        }

        double norm = 0.0;
        for (const Slot& slot : record) {
            norm += settings.weight ? slot.weight * slot.weight : slot.weight;
        }
        if (settings.weight) {
            norm = std::sqrt(norm);
        }
        std::int16_t* out = contents_.data() + static_cast<std::size_t>(i) * recordValues;
        for (int s = 0; s < slots; ++s) {
            const Slot& slot = record[static_cast<std::size_t>(s)];
            out[s] = static_cast<std::int16_t>(static_cast<std::uint16_t>(slot.index & 0xFFFF));
            // Two equal weights of 1 each store 0.25 of full scale (8192) when normalised by their
            // sum, or about 0.354 (11585) by the root of their squares. A record without weight
            // stores zeros instead of dividing by zero.
            out[slots + s] =
                norm == 0.0 ? std::int16_t{0}
                            : roundSaturated<std::int16_t>(slot.weight / (2.0 * norm) * fixedOne);
            out[2 * slots + s] = roundSaturated<std::int16_t>(std::sin(slot.phase) * fixedOne);
            out[3 * slots + s] = roundSaturated<std::int16_t>(std::cos(slot.phase) * fixedOne);
        }
    }
}

} // namespace qov::table
