#pragma once

// Values and quantities read from QString text (measurement tables, user-facing texts).

#include "core/equation/ValueVariants.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QStringView>

#include <utility>

namespace qov {

/// A quantity text cut at its last decimal digit: the trimmed number text and the unit it
/// names.
struct QuantityTextParts {
    QStringView number;
    boost::optional<UnitType> unit;
};

/// Nothing without a decimal digit or when the text after the last one is no unit name or
/// alias.
boost::optional<QuantityTextParts> splitQuantityText(QStringView text);

/// The text up to its last decimal digit is the number (C locale), the rest the unit name
/// or alias; both trimmed of Unicode white space. Nothing when either part does not read.
boost::optional<Quantity> parseQuantityQ(QStringView text);
boost::optional<Quantity> parseQuantityQ(const QString& text);

/// "false", "true", "pi" (exact), else a quantity by parseQuantityQ, else the text in UTF-8.
equation::Value parseValueQ(QStringView text);

inline equation::Value equationTextValue(QStringView text) {
    return parseValueQ(text);
}

namespace units {

/// parseQuantityQ as a value and an optional unit.
boost::optional<std::pair<double, boost::optional<UnitType>>>
parseQuantityText(const QString& text);

} // namespace units
} // namespace qov
