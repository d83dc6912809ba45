#pragma once

// The value types through which parameters are read and written by name.

#include "core/equation/ValueVariants.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qov::parameter {

/// A parameter value: a text (plain or an equation), a quantity or a flag.
using ValueVariant = equation::Value;
/// A value that may be missing (std::monostate first).
using OptionalValue = equation::Lookup;

/// What a write may do to the units of the parameter it writes.
enum class ChangingUnits : std::int32_t {
    /// The written quantity is converted into the parameter's units.
    Disallow = 0,
    /// A quantity that does not convert resets the parameter and brings its own units.
    Allow = 1,
};

/// The value of a parameter by name; nothing when it is not served or holds no value.
using ValueReader = std::function<OptionalValue(const std::string&)>;
/// Stores a value into the parameter of that name.
using ValueWriter = std::function<void(const std::string&, const ValueVariant&, ChangingUnits)>;

/// "string", "quantity" or "boolean".
const std::string& typeName(const ValueVariant& value) noexcept;
/// As above; "empty" for nothing.
const std::string& typeName(const OptionalValue& value) noexcept;

OptionalValue toOptional(const ValueVariant& value);
OptionalValue toOptional(ValueVariant&& value) noexcept;

/// "Attempt to retrieve parameter '<name>' as type <wanted> when type is <held>".
[[noreturn]] void throwWrongType(std::string_view name, const std::string& wanted,
                                 const std::string& held);

/// The alternative T (std::string, Quantity or bool) of the value; any other alternative,
/// nothing included, fails with throwWrongType under `name`.
template <class T>
const T& valueAs(const OptionalValue& value, std::string_view name);

extern template const std::string& valueAs<std::string>(const OptionalValue&, std::string_view);
extern template const Quantity& valueAs<Quantity>(const OptionalValue&, std::string_view);
extern template const bool& valueAs<bool>(const OptionalValue&, std::string_view);

} // namespace qov::parameter
