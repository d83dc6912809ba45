/*
 * Holds one row per unit, with its factor to the base units and its dimension exponents, and
 * checks at compile time that the rows can be indexed by unit value. UnitTable copies factors and
 * exponents out of the rows when it is built and groups the units that share exponents. The row
 * order therefore matters twice: it makes the lookup by value work, and it sets the order of the
 * candidates within a group.
 */
#pragma once

// The unit table as data: SI factor, the same factor as an exact fraction (for conversion
// factors rounded once from the exact quotient), and base exponents.

#include "core/enums/types/UnitsEnums.h"
#include "core/units/UnitTable.h"

#include <cstdint>

namespace qov::units::detail {

// ngPerMl, dB, dBm and percent have factor 0 and all-zero exponents, which marks them as units
// without a dimension.
struct UnitRow {
    UnitType unit;
    // A value times this factor is the value in base units: 2 hours give 2 * 3600 = 7200 s.
    double siFactor;
    // Numerator over denominator is the factor without rounding. For bpm, 1 / 60 has no exact
    // double, but the pair 1 and 60 keeps it.
    std::int64_t numerator;
    // At least 1 in each row, also where the factor is 0, so the fraction can be formed for every
    // unit.
    std::int64_t denominator;
    // A negative exponent means division: {1, -2, 0, 0, 0, 0} is length over time squared, as for
    // mPerS2.
    BaseExponents exponents; // length, time, mass, angle, data, current
};

// "°" uses pi to eleven decimals; stored data and other systems rely on that factor.
constexpr std::int64_t piDigits = 314159265359;
// piDigits / piScale is 3.14159265359. Times the 180 of the degrees row this gives 18000000000000,
// which still fits 64 bits.
constexpr std::int64_t piScale = 100000000000;

using U = UnitType;

// clang-format off
constexpr UnitRow unitRows[] = {
    {U::um,      1e-06,   1, 1000000,   {1, 0, 0, 0, 0, 0}},
    {U::mm,      0.001,   1, 1000,      {1, 0, 0, 0, 0, 0}},
    {U::cm,      0.01,    1, 100,       {1, 0, 0, 0, 0, 0}},
    {U::m,       1,       1, 1,         {1, 0, 0, 0, 0, 0}},
    {U::mm2,     1e-06,   1, 1000000,   {2, 0, 0, 0, 0, 0}},
    {U::cm2,     0.0001,  1, 10000,     {2, 0, 0, 0, 0, 0}},
    {U::m2,      1,       1, 1,         {2, 0, 0, 0, 0, 0}},
    {U::cm3,     1e-06,   1, 1000000,   {3, 0, 0, 0, 0, 0}},
    {U::cc,      1e-06,   1, 1000000,   {3, 0, 0, 0, 0, 0}},
    {U::mL,      1e-06,   1, 1000000,   {3, 0, 0, 0, 0, 0}},
    {U::L,       0.001,   1, 1000,      {3, 0, 0, 0, 0, 0}},
    {U::ngPerMl, 0,       0, 1,         {0, 0, 0, 0, 0, 0}},
    {U::ns,      1e-09,   1, 1000000000, {0, 1, 0, 0, 0, 0}},
    {U::us,      1e-06,   1, 1000000,   {0, 1, 0, 0, 0, 0}},
    {U::ms,      0.001,   1, 1000,      {0, 1, 0, 0, 0, 0}},
    {U::s,       1,       1, 1,         {0, 1, 0, 0, 0, 0}},
    {U::minutes, 60,      60, 1,        {0, 1, 0, 0, 0, 0}},
    {U::hours,   3600,    3600, 1,      {0, 1, 0, 0, 0, 0}},
    {U::days,    86400,   86400, 1,     {0, 1, 0, 0, 0, 0}},
    {U::weeks,   604800,  604800, 1,    {0, 1, 0, 0, 0, 0}},
    {U::cmPerS,  0.01,    1, 100,       {1, -1, 0, 0, 0, 0}},
    {U::mPerS,   1,       1, 1,         {1, -1, 0, 0, 0, 0}},
    {U::cmPerS2, 0.01,    1, 100,       {1, -2, 0, 0, 0, 0}},
    {U::mPerS2,  1,       1, 1,         {1, -2, 0, 0, 0, 0}},
    {U::Hz,      1,       1, 1,         {0, -1, 0, 0, 0, 0}},
    {U::kHz,     1000,    1000, 1,      {0, -1, 0, 0, 0, 0}},
    {U::MHz,     1e6,     1000000, 1,   {0, -1, 0, 0, 0, 0}},
    {U::bpm,     1.0 / 60, 1, 60,       {0, -1, 0, 0, 0, 0}},
    {U::dB,      0,       0, 1,         {0, 0, 0, 0, 0, 0}},
    {U::dBm,     0,       0, 1,         {0, 0, 0, 0, 0, 0}},
    {U::degrees, 3.14159265359 / 180, piDigits, piScale * 180, {0, 0, 0, 1, 0, 0}},
    {U::rad,     1,       1, 1,         {0, 0, 0, 1, 0, 0}},
    {U::percent, 0,       0, 1,         {0, 0, 0, 0, 0, 0}},
    {U::mg,      0.001,   1, 1000,      {0, 0, 1, 0, 0, 0}},
    {U::g,       1,       1, 1,         {0, 0, 1, 0, 0, 0}},
    {U::kg,      1000,    1000, 1,      {0, 0, 1, 0, 0, 0}},
    {U::bits,    1,       1, 1,         {0, 0, 0, 0, 1, 0}},
    {U::bps,     1,       1, 1,         {0, -1, 0, 0, 1, 0}},
    {U::kbps,    1000,    1000, 1,      {0, -1, 0, 0, 1, 0}},
    {U::Mbps,    1e6,     1000000, 1,   {0, -1, 0, 0, 1, 0}},
    {U::Gbps,    1e9,     1000000000, 1, {0, -1, 0, 0, 1, 0}},
    {U::bytes,   8,       8, 1,         {0, 0, 0, 0, 1, 0}},
    {U::kB,      8000,    8000, 1,      {0, 0, 0, 0, 1, 0}},
    {U::MB,      8e6,     8000000, 1,   {0, 0, 0, 0, 1, 0}},
    {U::GB,      8e9,     8000000000, 1, {0, 0, 0, 0, 1, 0}},
    {U::mA,      0.001,   1, 1000,      {0, 0, 0, 0, 0, 1}},
    {U::A,       1,       1, 1,         {0, 0, 0, 0, 0, 1}},
    {U::kA,      1000,    1000, 1,      {0, 0, 0, 0, 0, 1}},
    {U::mV,      0.001,   1, 1000,      {2, -3, 1, 0, 0, -1}},
    {U::V,       1,       1, 1,         {2, -3, 1, 0, 0, -1}},
    {U::kV,      1000,    1000, 1,      {2, -3, 1, 0, 0, -1}},
    {U::mW,      0.001,   1, 1000,      {2, -3, 1, 0, 0, 0}},
    {U::W,       1,       1, 1,         {2, -3, 1, 0, 0, 0}},
    {U::kW,      1000,    1000, 1,      {2, -3, 1, 0, 0, 0}},
};
// clang-format on

constexpr bool rowsInValueOrder() {
    for (std::size_t i = 0; i < std::size(unitRows); ++i) {
        // The row at index i must hold the unit whose value is i, since UnitTable uses the unit
        // value as the row index.
        if (static_cast<std::size_t>(unitRows[i].unit) != i) {
            return false;
        }
    }
    return true;
}
// The 54 is a literal, so a new unit needs its row and this number changed together.
static_assert(std::size(unitRows) == 54, "one row per unit");
static_assert(rowsInValueOrder(), "rows follow the enumeration");

/// The unit that names each base dimension in compound-unit texts.
constexpr UnitType baseUnits[dimensionCount] = {U::m, U::s, U::kg, U::degrees, U::bits, U::A};

} // namespace qov::units::detail
