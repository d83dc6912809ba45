/*
 * Names, converts and unpacks the variants that carry parameter values. Type names come from the
 * position of the held alternative, so the Type enumerators have to keep the order of the
 * variant's alternatives. A failed unpacking goes through the same names into its error text.
 */
#include "core/parameter/Value.h"

#include "core/enums/Names.h"
#include "core/enums/types/ParameterEnums.h"

#include <stdexcept>
#include <utility>

namespace qov::parameter {

namespace {

// Compile-time counterpart of the index casts below; a type other than the three stops the build.
template <class T>
constexpr Type typeOf() {
    if constexpr (std::is_same_v<T, std::string>) {
        return Type::string;
    } else if constexpr (std::is_same_v<T, Quantity>) {
        return Type::quantity;
    } else {
        static_assert(std::is_same_v<T, bool>);
        return Type::boolean;
    }
}

} // namespace

const std::string& typeName(const ValueVariant& value) noexcept {
    return enums::toString(static_cast<Type>(value.index()));
}

const std::string& typeName(const OptionalValue& value) noexcept {
    // Static because the function returns a reference.
    static const std::string empty = "empty";
    if (value.index() == 0) {
        return empty;
    }
    // The leading std::monostate shifts the alternatives by one: index 1 here is Type 0.
    return enums::toString(static_cast<Type>(value.index() - 1));
}

OptionalValue toOptional(const ValueVariant& value) {
    return std::visit([](const auto& held) { return OptionalValue(held); }, value);
}

OptionalValue toOptional(ValueVariant&& value) noexcept {
    return std::visit([](auto&& held) { return OptionalValue(std::move(held)); }, std::move(value));
}

void throwWrongType(std::string_view name, const std::string& wanted, const std::string& held) {
    std::string text = "Attempt to retrieve parameter '";
    text.append(name).append("' as type ").append(wanted).append(" when type is ").append(held);
    throw std::runtime_error(text);
}

template <class T>
const T& valueAs(const OptionalValue& value, std::string_view name) {
    // The result refers into `value`, so it is valid only as long as that variant lives and keeps
    // its alternative.
    if (const T* held = std::get_if<T>(&value)) {
        return *held;
    }
    throwWrongType(name, enums::toString(typeOf<T>()), typeName(value));
}

// The template body is visible only in this source, so callers elsewhere link against these three
// instantiations; another type needs a line here, one in the header and a branch in typeOf.
template const std::string& valueAs<std::string>(const OptionalValue&, std::string_view);
template const Quantity& valueAs<Quantity>(const OptionalValue&, std::string_view);
template const bool& valueAs<bool>(const OptionalValue&, std::string_view);

} // namespace qov::parameter
