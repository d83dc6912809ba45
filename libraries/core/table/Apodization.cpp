/*
 * Fills a fixed table with one fixed-point curve per named apodization and returns where each
 * landed. A size in centimetres becomes a number of steps, the shape is evaluated from 0 to 1 over
 * them, and the final weight is held for the rest of the curve.
 */
#include "core/table/Apodization.h"

#include "core/meta/Errors.h"
#include "core/table/Rounding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qov::table {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double stepCm = 0.0064;

int weightCount(double size) {
    const int n = roundSaturated<int>(size / stepCm);
    // At least two weights, since weight() divides by n - 1. A size of 0.64 gives 100.
    return n < 0 ? 2 : std::clamp(n, 2, Apodization::samplesPerCurve);
}

double weight(sequence::ApodizationType shape, int i, int n) {
    using T = sequence::ApodizationType;
    const double x = static_cast<double>(i) / (n - 1);
    switch (shape) {
    case T::hamming:
        return 0.54 - 0.46 * std::cos(pi * x);
    case T::hanning:
        return 0.5 - 0.5 * std::cos(pi * x);
    case T::rectangular:
    case T::ones:
        return 1.0;
    case T::zero:
        return 0.0;
    case T::triangular:
        return x;
    }
    throw makeRuntimeError("Unknown apodization window type ", static_cast<int>(shape));
}

} // namespace

std::map<std::string, std::int32_t> Apodization::build(const sequence::ApodizationSection& apod) {
    if (apod.size() > static_cast<std::size_t>(maxCurves)) {
        throw makeRuntimeError("Table error: ", apod.size(), " apodizations are used when only ",
                               maxCurves, " will fit");
    }
    std::map<std::string, std::int32_t> indices;
    std::int32_t curve = 0;
    for (const auto& [name, info] : apod) {
        const int n = weightCount(info.size);
        std::int16_t* out = contents_.data() + static_cast<std::size_t>(curve) * samplesPerCurve;
        for (int j = 0; j < samplesPerCurve; ++j) {
            // With n = 100, positions from 99 on all use x = 1.
            const double w = weight(info.shape, std::min(j, n - 1), n);
            out[j] = roundClamped<std::int16_t>(128.0 * w, 0, 128);
        }
        // Position 0 is forced to zero even for rectangular, which is what sets it apart from
        // ones; hamming would otherwise start at 10.
        if (info.shape != sequence::ApodizationType::ones) {
            out[0] = 0;
        }
        indices.emplace(name, curve);
        ++curve;
    }
    // Clears unused curves so that none survive from an earlier build.
    std::fill(contents_.begin() + static_cast<std::ptrdiff_t>(curve) * samplesPerCurve,
              contents_.end(), std::int16_t{0});
    return indices;
}

} // namespace qov::table
