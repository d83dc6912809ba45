/*
 * Reads QString text as a boolean, a quantity or plain text. splitQuantityText finds the last
 * digit, treats what follows as a unit and looks it up in a table built once; parseQuantityQ then
 * converts the part before it. parseValueQ tries the fixed words first, then a quantity, and falls
 * back to the text itself, so an unreadable quantity is no error there.
 */
#include "core/equationq/ValueQ.h"

#include "core/enums/Names.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace qov {

namespace {

/// Unit names and aliases by their QString text.
const QHash<QString, UnitType>& unitsByName() {
    static const QHash<QString, UnitType> table = [] {
        QHash<QString, UnitType> result;
        for (const auto& [name, value] : enums::registry<UnitType>().byName()) {
            result.insert(QString::fromUtf8(name.data(), static_cast<int>(name.size())),
                          static_cast<UnitType>(value));
        }
        return result;
    }();
    return table;
}

// Decimal digits of other scripts count too, so the cut between number and unit falls after them.
bool isDecimalDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.unicode() > 127 && c.isDigit());
}

} // namespace

boost::optional<QuantityTextParts> splitQuantityText(QStringView text) {
    // The signed index starts at -1 for an empty text, which skips the loop and returns nothing.
    qsizetype lastDigit = text.size() - 1;
    while (lastDigit >= 0 && !isDecimalDigit(text[lastDigit])) {
        --lastDigit;
    }
    if (lastDigit < 0) {
        return boost::none;
    }
    // The number is a view into the caller's text and must not outlive it. Searching from the end
    // keeps an exponent with its number: "1e3 kHz" gives "1e3" and kHz.
    QuantityTextParts parts{text.left(lastDigit + 1).trimmed(), boost::none};
    const QStringView unit = text.mid(lastDigit + 1).trimmed();
    if (!unit.isEmpty()) {
        const auto& table = unitsByName();
        const auto found = table.constFind(unit.toString());
        if (found == table.constEnd()) {
            return boost::none;
        }
        parts.unit = *found;
    }
    return parts;
}

boost::optional<Quantity> parseQuantityQ(QStringView text) {
    const auto parts = splitQuantityText(text);
    if (!parts) {
        return boost::none;
    }
    bool ok = false;
    // The split does not check what stands before the last digit; "x 5" arrives here whole and is
    // refused.
    const double value = QLocale::c().toDouble(parts->number, &ok);
    if (!ok) {
        return boost::none;
    }
    return Quantity(value, parts->unit);
}

boost::optional<Quantity> parseQuantityQ(const QString& text) {
    return parseQuantityQ(QStringView(text));
}

equation::Value parseValueQ(QStringView text) {
    if (text == QLatin1String("false")) {
        return false;
    }
    if (text == QLatin1String("true")) {
        return true;
    }
    // Without a digit this word could not pass as a quantity and would end up as text.
    if (text == QLatin1String("pi")) {
        return Quantity(M_PI);
    }
    if (auto quantity = parseQuantityQ(text)) {
        return *quantity;
    }
    return text.toUtf8().toStdString();
}

namespace units {

boost::optional<std::pair<double, boost::optional<UnitType>>>
parseQuantityText(const QString& text) {
    const auto quantity = parseQuantityQ(text);
    if (!quantity) {
        return boost::none;
    }
    return std::make_pair(quantity->value, quantity->unit);
}

} // namespace units
} // namespace qov
