/*
 * Computes window weights one position at a time and fills or normalises vectors with them. The
 * public overloads for float and double share templates, and filling goes through windowValue, so
 * single values and vectors agree. Most kinds are cosine sums read from one table.
 */
#include "core/table/Windows.h"

#include <array>
#include <cmath>
#include <numeric>

namespace qov::table {

namespace {

constexpr double pi = 3.141592653589793;

using Terms = std::array<double, 5>;

// Cosine-sum coefficients a0 .. a4 by window kind, in the enum's order up to "nuttal".
constexpr std::array<Terms, 7> cosineTerms{{
    {0.5, 0.5, 0.0, 0.0, 0.0},                         // hanning
    {0.54, 0.46, 0.0, 0.0, 0.0},                       // hamming
    {0.42, 0.5, 0.08, 0.0, 0.0},                       // blackman
    {1.0, 1.93, 1.29, 0.388, 0.322},                   // flatTop
    {0.35875, 0.48829, 0.14128, 0.01168, 0.0},         // blackmanHarris
    {0.3635819, 0.4891775, 0.1365995, 0.0106411, 0.0}, // blackmanNuttal
    {0.355768, 0.487396, 0.144232, 0.012604, 0.0},     // nuttal
}};

template <typename T>
void fill(std::vector<T>& values, int count, WindowType type, int centred) {
    values.clear();
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<T>(windowValue(type, centred, i, count)));
    }
}

template <typename T>
void normalize(std::vector<T>& values) {
    // The sum is taken in T before any value changes; {1, 1, 2} becomes {0.25, 0.25, 0.5}.
    const T sum = std::accumulate(values.begin(), values.end(), T{0});
    if (sum == T{0}) {
        return; // nothing to scale to unit sum
    }
    for (T& v : values) {
        v /= sum;
    }
}

} // namespace

double windowValue(WindowType type, int centred, double n, double length) {
    if (length <= 0.0) {
        return 1.0;
    }
    const bool fromCentre = (centred & 1) != 0;
    const auto kind = static_cast<int>(type);
    // A zero-based window of one sample would divide by zero.
    if (length == 1.0 && (!fromCentre || type == WindowType::sine)) {
        return 1.0;
    }
    if (type == WindowType::sine) {
        // Maps positions 0 to length - 1 onto -1 to 1, whatever `centred` says. The middle would
        // be 0 / 0, so its limit of 1 is returned.
        const double x = 2.0 * n / (length - 1.0) - 1.0;
        return x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
    }
    if (kind < 0 || kind >= static_cast<int>(cosineTerms.size())) {
        return 1.0;
    }
    // Measuring from the centre shifts the angle by half a period, which flips the sign of the odd
    // cosines only. Hanning of length 5 gives 0 at n = 0 and 1 at n = 2 when zero-based, but 1 at
    // n = 0 from the centre.
    const double theta = fromCentre ? 2.0 * pi * n / length : 2.0 * pi * n / (length - 1.0);
    const double s = fromCentre ? 1.0 : -1.0;
    const Terms& a = cosineTerms[static_cast<std::size_t>(kind)];
    return a[0] + s * (a[1] * std::cos(theta)) + a[2] * std::cos(2.0 * theta) +
           s * (a[3] * std::cos(3.0 * theta)) + a[4] * std::cos(4.0 * theta);
}

void makeWindow(std::vector<double>& values, int count, WindowType type, int centred) {
    fill(values, count, type, centred);
}

void makeWindow(std::vector<float>& values, int count, WindowType type, int centred) {
    fill(values, count, type, centred);
}

void normalizeToUnitSum(std::vector<double>& values) {
    normalize(values);
}

void normalizeToUnitSum(std::vector<float>& values) {
    normalize(values);
}

} // namespace qov::table
