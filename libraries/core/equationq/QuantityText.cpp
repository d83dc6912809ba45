/*
 * Converts quantities to display text and reads whole numbers with a unit back from text. Output
 * joins a formatted number and a unit name from a table built on first use; days and weeks take a
 * separate path through gaDays and appear as weeks plus days. Input is cut by splitQuantityText,
 * and the number part then goes to an integer parser.
 */
#include "core/equationq/QuantityText.h"

#include "core/enums/Names.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov {

namespace {

const QHash<int, QString>& unitNames() {
    static const QHash<int, QString> table = [] {
        QHash<int, QString> result;
        for (const auto& entry : enums::table<UnitType>()) {
            result.insert(static_cast<int>(entry.value), QString::fromUtf8(entry.name));
        }
        return result;
    }();
    return table;
}

QString withUnit(QString number, const Quantity& q) {
    if (q.unit) {
        number += QLatin1Char(' ');
        number += unitName(*q.unit);
    }
    return number;
}

// Nothing is returned when the cut fails or the number part is no whole number for the given
// parser: "2.5 cm" splits well, yet 2.5 is refused as an integer.
template <class T, class Parse>
boost::optional<NumberWithUnit<T>> numberFromText(const QString& text, Parse parse) {
    const auto parts = splitQuantityText(text);
    if (!parts) {
        return boost::none;
    }
    bool ok = false;
    const T value = parse(QLocale::c(), parts->number, &ok);
    if (!ok) {
        return boost::none;
    }
    return NumberWithUnit<T>{value, parts->unit};
}

} // namespace

const QString& unitName(UnitType unit) {
    // A static empty string lets the function return a reference for an unknown unit as well.
    static const QString none;
    const auto& table = unitNames();
    const auto found = table.constFind(static_cast<int>(unit));
    return found == table.constEnd() ? none : *found;
}

QString quantityNumberText(const Quantity& q, char format, int precision) {
    return withUnit(QString::number(q.value, format, precision), q);
}

QString localizedQuantityText(const Quantity& q, char format, int precision) {
    return withUnit(QLocale::system().toString(q.value, format, precision), q);
}

boost::optional<NumberWithUnit<std::int64_t>> integerFromText(const QString& text) {
    return numberFromText<std::int64_t>(text, [](const QLocale& c, QStringView n, bool* ok) {
        return static_cast<std::int64_t>(c.toLongLong(n, ok));
    });
}

boost::optional<NumberWithUnit<std::uint64_t>> unsignedFromText(const QString& text) {
    return numberFromText<std::uint64_t>(text, [](const QLocale& c, QStringView n, bool* ok) {
        return static_cast<std::uint64_t>(c.toULongLong(n, ok));
    });
}

namespace report {

int gaDays(const Quantity& ga) {
    const double days = ga.valueIn(UnitType::days);
    // Adding half a day away from zero and then cutting the fraction gives 2.5 -> 3 and -2.5 ->
    // -3.
    const double rounded = std::trunc(days > 0 ? days + 0.5 : days - 0.5);
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(rounded)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(rounded, low, high));
}

} // namespace report

QString gestationalAgeText(const Quantity& ga) {
    const int d = report::gaDays(ga);
    // Each arg call fills the lowest remaining marker, so weeks must come first even if a
    // translation swaps the two. For 200 days this gives 28w 4d; a negative age has the sign on
    // both parts, as -10 days gives -1w -3d.
    return QCoreApplication::translate("report", "%1w %2d", "w = weeks and d = days")
        .arg(d / 7)
        .arg(d % 7);
}

QString quantityText(const Quantity& q) {
    // The unit is tested for presence before it is read.
    if (q.unit && (*q.unit == UnitType::days || *q.unit == UnitType::weeks)) {
        return gestationalAgeText(q);
    }
    return localizedQuantityText(q, 'g', 4);
}

} // namespace qov
