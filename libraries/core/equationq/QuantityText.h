#pragma once

// Measured values as text: unit names, number texts with a unit, and the display forms of a
// value and of a gestational age.

#include "core/equationq/ValueQ.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QStringView>

#include <cstdint>

namespace qov {

/// A number read from text with its optional unit.
template <class T>
struct NumberWithUnit {
    T value{};
    boost::optional<UnitType> unit;
};

/// The canonical name; empty for a value without one.
const QString& unitName(UnitType unit);

/// QString::number of the value, then " " and the unit name when there is a unit.
QString quantityNumberText(const Quantity& q, char format, int precision);
/// As quantityNumberText with the system locale's number text; the unit name is never
/// translated.
QString localizedQuantityText(const Quantity& q, char format, int precision);

inline boost::optional<Quantity> quantityFromText(QStringView text) {
    return parseQuantityQ(text);
}
inline boost::optional<Quantity> quantityFromText(const QString& text) {
    return parseQuantityQ(text);
}
boost::optional<NumberWithUnit<std::int64_t>> integerFromText(const QString& text);
boost::optional<NumberWithUnit<std::uint64_t>> unsignedFromText(const QString& text);

/// "%1w %2d" (weeks, days) of a gestational age in days or weeks.
QString gestationalAgeText(const Quantity& ga);
/// The text of a measured value: a gestational age for days and weeks, else four
/// significant digits in the system locale.
QString quantityText(const Quantity& q);

namespace report {

/// Whole days, rounded half away from zero and clamped to the int range; throws
/// QuantityException for a value that is not a time.
int gaDays(const Quantity& ga);

} // namespace report
} // namespace qov
