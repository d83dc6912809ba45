#pragma once

#include "core/enums/types/UnitsEnums.h"

#include <array>

namespace qov::units {

/// The factor from every unit to every other, 0 where they do not convert; the diagonal is
/// exactly 1. Built once on first use, read-only afterwards.
class ConversionMatrix {
public:
    static constexpr int size = 54;

    static const ConversionMatrix& instance();

    /// 0 for incompatible units and for values outside the table.
    double factor(UnitType from, UnitType to) const noexcept {
        const auto f = static_cast<unsigned>(from);
        const auto t = static_cast<unsigned>(to);
        return f < size && t < size ? entries[f][t] : 0.0;
    }
    /// The factors from `from` to every unit, in value order; `from` must be within the table.
    const std::array<double, size>& row(UnitType from) const noexcept {
        return entries[static_cast<unsigned>(from)];
    }

    ConversionMatrix(const ConversionMatrix&) = delete;
    ConversionMatrix& operator=(const ConversionMatrix&) = delete;

private:
    ConversionMatrix();

    std::array<std::array<double, size>, size> entries{};
};

} // namespace qov::units
