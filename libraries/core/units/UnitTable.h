#pragma once

#include "core/enums/types/UnitsEnums.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace qov::units {

constexpr int dimensionCount = 6;

/// Exponents of the six base dimensions, indexed by dimension number.
using BaseExponents = std::array<int, dimensionCount>;

/// SI factor and base exponents of every unit, and the units grouped by exponents.
/// Built once on first use, read-only afterwards.
class UnitTable {
public:
    /// One unit that has a given set of exponents, with 1 / its SI factor.
    struct Candidate {
        double reciprocal;
        UnitType unit;
    };

    static const UnitTable& instance();

    /// 0 for a value without a unit row.
    double siFactor(UnitType unit) const noexcept;
    /// All zero for the units without dimension and for values without a row.
    const BaseExponents& exponents(UnitType unit) const noexcept;
    /// Units whose exponents are exactly `exponents`, in increasing value order; null when
    /// no unit has them.
    const std::vector<Candidate>* candidates(const BaseExponents& exponents) const noexcept;
    /// The unit that names a base dimension in compound-unit texts.
    UnitType baseUnit(int dimension) const noexcept;

    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

private:
    UnitTable();

    struct Row {
        double siFactor;
        BaseExponents exponents;
    };
    std::vector<Row> rows;
    std::vector<std::pair<BaseExponents, std::vector<Candidate>>> byDimension;
    std::array<UnitType, dimensionCount> baseUnits{};
};

} // namespace qov::units
