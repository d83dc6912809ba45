#pragma once

// Text forms of numbers in data files: equations, numbers with units, and the conversions
// between number types. Everything here is locale-independent.

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Errors.h"
#include "core/meta/TypeName.h"

#include <boost/optional/optional.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace qov {
struct Quantity;
} // namespace qov

namespace qov::meta {

using Units = boost::optional<UnitType>;

/// True when the text holds at least one "{", every "{" is closed before the next one opens,
/// no "}" stands alone and none is left open: "{gain} * 2", "{a}{b}", "{}".
bool isEquation(std::string_view text) noexcept;

/// "%.17g" of the value in the C locale, then a blank and the unit name when there is one.
std::string formatNumber(double value, const Units& unit = boost::none);

/// The integer in decimal, then a blank and the unit name when there is one.
std::string formatWithUnits(std::int64_t value, const Units& unit = boost::none);
std::string formatWithUnits(std::uint64_t value, const Units& unit = boost::none);
template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
std::string formatWithUnits(I value, const Units& unit = boost::none) {
    if constexpr (std::is_signed_v<I>) {
        return formatWithUnits(static_cast<std::int64_t>(value), unit);
    } else {
        return formatWithUnits(static_cast<std::uint64_t>(value), unit);
    }
}

/// Quantity::parse, failing with "Could not parse constant value: '<text>'".
Quantity parseQuantity(std::string_view text);

/// A number with a unit suffix converted into `unit`; a bare number fails with the unit error.
double parseDoubleInUnits(std::string_view text, UnitType unit);

/// A decimal integer followed by a unit name, converted into `unit` and truncated toward zero.
/// The unit suffix is required.
std::int64_t parseIntegerInUnits(std::string_view text, UnitType unit);

/// As parseIntegerInUnits for 64-bit unsigned fields; a negative value fails with the
/// conversion error instead of wrapping around.
std::uint64_t parseUnsignedInUnits(std::string_view text, UnitType unit);

namespace detail {

[[noreturn]] void throwConversion(const std::string& value, const char* type, bool negative);

template <class S>
std::string streamed(S x) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << qov::detail::printable(x);
    return out.str();
}

} // namespace detail

/// The number converted to the integer type T, truncated toward zero; a number outside T
/// (NaN included) fails with "Failed to convert <x> to <type>: bad numeric conversion: ...".
template <class T, class S>
T numericCast(S x) {
    static_assert(std::is_integral_v<T> && std::is_arithmetic_v<S>);
    using Limits = std::numeric_limits<T>;
    bool below = false;
    bool above = false;
    if constexpr (std::is_floating_point_v<S>) {
        below = !(x > static_cast<S>(Limits::min()) - 1);
        above = x >= static_cast<S>(Limits::max()) + 1;
    } else if constexpr (std::is_signed_v<S> && std::is_signed_v<T>) {
        below = x < Limits::min();
        above = x > Limits::max();
    } else if constexpr (std::is_unsigned_v<S> && std::is_unsigned_v<T>) {
        above = x > Limits::max();
    } else if constexpr (std::is_signed_v<S>) {
        below = x < 0;
        above = x > 0 && static_cast<std::make_unsigned_t<S>>(x) > Limits::max();
    } else {
        above = x > static_cast<std::make_unsigned_t<T>>(Limits::max());
    }
    if (below || above) {
        detail::throwConversion(detail::streamed(x), typeName<T>(), below);
    }
    return static_cast<T>(x);
}

} // namespace qov::meta
