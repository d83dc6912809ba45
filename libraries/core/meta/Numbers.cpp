/*
 * Converts numbers between text and typed values, with a unit name attached to the text. Doubles
 * are parsed through Quantity, while integers are read as a sign and a 64-bit magnitude and touch
 * a double only when the written unit differs from the wanted one. Parse failures quote the whole
 * input, whereas a converted value that does not fit its type fails in numericCast with its own
 * message.
 */
#include "core/meta/Numbers.h"

#include "core/enums/Names.h"
#include "core/units/Blanks.h"
#include "core/units/Quantity.h"

#include <charconv>

namespace qov::meta {

namespace {

[[noreturn]] void throwCouldNotParse(std::string_view text) {
    std::string message = "Could not parse constant value: '";
    message.append(text).append("'");
    throw std::runtime_error(message);
}

std::string withUnit(std::string text, const Units& unit) {
    if (unit) {
        text.append(" ").append(enums::toString(*unit));
    }
    return text;
}

/// A base-10 integer at the start of the text (blanks and a sign allowed, as strtoll takes
/// it), then the unit name that must follow it.
struct IntegerWithUnit {
    bool negative = false;
    // Kept apart from the sign so that the full unsigned 64-bit range fits.
    std::uint64_t magnitude = 0;
    UnitType unit{};
};

IntegerWithUnit readIntegerWithUnit(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && units::isBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    IntegerWithUnit result;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        result.negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // For an unsigned type from_chars accepts no sign, so the one consumed above is the only one
    // allowed and "+-5" fails; a magnitude over 64 bits sets the error too.
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), result.magnitude, 10);
    if (error != std::errc() || end == rest.data()) {
        throwCouldNotParse(text);
    }
    // Everything after the digits must be the unit name: "1.5 mm" fails on ".5 mm", and a bare "1"
    // fails as well.
    const auto unitText =
        units::trimBlanks(rest.substr(static_cast<std::size_t>(end - rest.data())));
    const auto unit = unitText.empty() ? boost::none : enums::tryFromString<UnitType>(unitText);
    if (!unit) {
        throwCouldNotParse(text);
    }
    result.unit = *unit;
    return result;
}

/// The integer converted from its written unit into `unit`, as a double.
double inUnit(const IntegerWithUnit& read, double value, UnitType unit) {
    return Quantity(value, read.unit).valueIn(unit);
}

} // namespace

namespace detail {

void throwConversion(const std::string& value, const char* type, bool negative) {
    throw std::runtime_error("Failed to convert " + value + " to " + type +
                             (negative ? ": bad numeric conversion: negative overflow"
                                       : ": bad numeric conversion: positive overflow"));
}

} // namespace detail

bool isEquation(std::string_view text) noexcept {
    // One flag is enough because nesting is refused: "{a{b}}" is rejected at its second opening
    // brace.
    bool open = false;
    bool any = false;
    for (const char c : text) {
        if (c == '}') {
            if (!open) {
                return false;
            }
            open = false;
        } else if (c == '{') {
            if (open) {
                return false;
            }
            open = true;
            any = true;
        }
    }
    return any && !open;
}

std::string formatNumber(double value, const Units& unit) {
    // Seventeen digits restore any finite double exactly and need at most 24 characters, reached
    // by a negative value with a three-digit exponent.
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return withUnit(std::string(buffer, result.ptr), unit);
}

std::string formatWithUnits(std::int64_t value, const Units& unit) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return withUnit(std::string(buffer, result.ptr), unit);
}

std::string formatWithUnits(std::uint64_t value, const Units& unit) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return withUnit(std::string(buffer, result.ptr), unit);
}

Quantity parseQuantity(std::string_view text) {
    auto quantity = Quantity::parse(text);
    if (!quantity) {
        throwCouldNotParse(text);
    }
    return *quantity;
}

double parseDoubleInUnits(std::string_view text, UnitType unit) {
    return parseQuantity(text).valueIn(unit);
}

std::int64_t parseIntegerInUnits(std::string_view text, UnitType unit) {
    const auto read = readIntegerWithUnit(text);
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without.
    if (read.magnitude > limit + (read.negative ? 1 : 0)) {
        throwCouldNotParse(text);
    }
    // Subtracting in unsigned arithmetic avoids the signed overflow that negating the lowest value
    // would cause; magnitude 1 wraps to 2^64 - 1, which casts to -1.
    const std::int64_t value = read.negative ? static_cast<std::int64_t>(0 - read.magnitude)
                                             : static_cast<std::int64_t>(read.magnitude);
    // Returned without passing through a double, which cannot hold every integer beyond 2^53.
    if (read.unit == unit) {
        return value;
    }
    return numericCast<std::int64_t>(inUnit(read, static_cast<double>(value), unit));
}

std::uint64_t parseUnsignedInUnits(std::string_view text, UnitType unit) {
    const auto read = readIntegerWithUnit(text);
    // A minus sign alone is no error: "-0 bytes" read in bytes gives 0.
    if (read.negative) {
        // Through the signed reader so that "-1 bytes" fails as a negative overflow.
        return numericCast<std::uint64_t>(parseIntegerInUnits(text, unit));
    }
    if (read.unit == unit) {
        return read.magnitude;
    }
    return numericCast<std::uint64_t>(inUnit(read, static_cast<double>(read.magnitude), unit));
}

} // namespace qov::meta
