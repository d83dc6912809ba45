#include "core/units/ConversionMatrix.h"

#include "core/units/UnitData.h"

#include <cassert>
#include <numeric>

namespace qov::units {

namespace {

using U = UnitType;

struct StoredFactor {
    UnitType from;
    UnitType to;
    double factor;
};

// Factors that existing data was computed with; they differ from the exact quotient in the
// last bit, and results must match that data.
constexpr StoredFactor storedFactors[] = {
    {U::cm3, U::mL, 0.9999999999999996},        {U::cc, U::mL, 0.9999999999999996},
    {U::cm3, U::L, 0.0009999999999999996},      {U::cc, U::L, 0.0009999999999999996},
    {U::ns, U::weeks, 1.6534391534391536e-15},  {U::minutes, U::days, 0.0006944444444444444},
    {U::hours, U::weeks, 0.005952380952380953}, {U::days, U::weeks, 0.14285714285714288},
};

/// The double nearest to (a / b) of two exact fractions: after reduction both terms stay
/// below 2^53, so one IEEE division rounds the exact quotient once.
double exactQuotient(const detail::UnitRow& a, const detail::UnitRow& b) {
    std::int64_t numerator = a.numerator * b.denominator;
    std::int64_t denominator = a.denominator * b.numerator;
    const std::int64_t divisor = std::gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    assert(numerator < (std::int64_t{1} << 53) && denominator < (std::int64_t{1} << 53));
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

} // namespace

const ConversionMatrix& ConversionMatrix::instance() {
    static const ConversionMatrix* matrix = new ConversionMatrix();
    return *matrix;
}

ConversionMatrix::ConversionMatrix() {
    for (int from = 0; from < size; ++from) {
        const auto& source = detail::unitRows[from];
        for (int to = 0; to < size; ++to) {
            const auto& target = detail::unitRows[to];
            double& entry = entries[from][to];
            if (from == to) {
                entry = 1.0;
            } else if (source.numerator != 0 && target.numerator != 0 &&
                       source.exponents == target.exponents) {
                entry = exactQuotient(source, target);
            }
        }
    }
    for (const auto& stored : storedFactors) {
        entries[static_cast<int>(stored.from)][static_cast<int>(stored.to)] = stored.factor;
    }
}

} // namespace qov::units
