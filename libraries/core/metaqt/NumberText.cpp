/*
 * Formats numbers and quantities as text and parses them back, converting between QString and
 * UTF-8 std::string at the edges. parseNumber<double> goes through a quantity, while the two
 * integer specialisations share parseInteger. With no unit wanted, that first tries an exact
 * integer parse, so large values do not lose digits by passing through a double.
 */
#include "core/metaqt/NumberText.h"

#include "core/meta/Numbers.h"
#include "core/units/Blanks.h"
#include "core/units/Quantity.h"

#include <charconv>
#include <string>

namespace qov::sql {

namespace {

[[noreturn]] void throwCouldNotParse(const std::string& text) {
    throw std::runtime_error("Could not parse constant value: '" + text + "'");
}

/// A bare decimal integer (blanks around allowed), or nothing.
template <class I>
boost::optional<I> bareInteger(std::string_view text) {
    text = units::trimBlanks(text);
    // std::from_chars takes no leading plus sign, so it is dropped first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    I value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return boost::none;
    }
    return value;
}

template <class I>
I parseInteger(const QString& text, const Units& unit) {
    const std::string utf8 = text.toStdString();
    if (unit) {
        if constexpr (std::is_signed_v<I>) {
            return meta::parseIntegerInUnits(utf8, *unit);
        } else {
            return meta::parseUnsignedInUnits(utf8, *unit);
        }
    }
    if (const auto value = bareInteger<I>(utf8)) {
        return *value;
    }
    // Not a bare integer: a unit fails with the conversion's error, anything else as text.
    const Quantity quantity = meta::parseQuantity(utf8);
    if (quantity.unit) {
        return meta::numericCast<I>(quantity.valueIn(boost::none));
    }
    // An unsigned parse rejects "-5" although it is an integer. Reading it as signed hands it to
    // numericCast, so it fails as a number out of range and not as unreadable text. "1.5" is no
    // integer either way and goes on to the throw below.
    if constexpr (std::is_unsigned_v<I>) {
        if (bareInteger<std::int64_t>(utf8)) {
            return meta::numericCast<I>(*bareInteger<std::int64_t>(utf8));
        }
    }
    throwCouldNotParse(utf8);
}

} // namespace

QString numberText(double value, const Units& unit) {
    return QString::fromStdString(meta::formatNumber(value, unit));
}

QString numberText(const Quantity& quantity) {
    return numberText(quantity.value, quantity.unit);
}

QString numberText(std::int64_t value, const Units& unit) {
    return QString::fromStdString(meta::formatWithUnits(value, unit));
}

QString numberText(std::uint64_t value, const Units& unit) {
    return QString::fromStdString(meta::formatWithUnits(value, unit));
}

Quantity parseQuantity(const QString& text) {
    return meta::parseQuantity(text.toStdString());
}

template <>
double parseNumber<double>(const QString& text, const Units& unit) {
    return parseQuantity(text).valueIn(unit);
}

template <>
std::int64_t parseNumber<std::int64_t>(const QString& text, const Units& unit) {
    return parseInteger<std::int64_t>(text, unit);
}

template <>
std::uint64_t parseNumber<std::uint64_t>(const QString& text, const Units& unit) {
    return parseInteger<std::uint64_t>(text, unit);
}

} // namespace qov::sql
