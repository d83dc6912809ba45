#pragma once

// Numbers as stored text: 17 significant digits or decimal integers, then a blank and the
// unit's name when there is one; and the parsers that read them back.

#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <cstdint>

namespace qov {
struct Quantity;
} // namespace qov

namespace qov::sql {

using Units = boost::optional<UnitType>;

QString numberText(double value, const Units& unit = boost::none);
QString numberText(const Quantity& quantity);
QString numberText(std::int64_t value, const Units& unit);
QString numberText(std::uint64_t value, const Units& unit);

/// A number with an optional unit; "Could not parse constant value: '<text>'" otherwise.
Quantity parseQuantity(const QString& text);

/// The text's number in the wanted unit (none: the text must carry none either). Integer
/// results need an integer in the text and are truncated toward zero into their range.
template <class T>
T parseNumber(const QString& text, const Units& unit);

template <>
double parseNumber<double>(const QString& text, const Units& unit);
template <>
std::int64_t parseNumber<std::int64_t>(const QString& text, const Units& unit);
template <>
std::uint64_t parseNumber<std::uint64_t>(const QString& text, const Units& unit);

} // namespace qov::sql
