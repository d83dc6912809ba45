#pragma once

// Conversions between member enums (declared with QOV_ENUM) and their text names.

#include "core/enums/Registry.h"

#include <array>
#include <string>
#include <string_view>

namespace qov::enums {

template <class E>
constexpr std::size_t count() noexcept {
    return std::size(NamesOf<E>::table);
}

/// The canonical table, in value order.
template <class E>
constexpr const auto& table() noexcept {
    return NamesOf<E>::table;
}
template <class E>
constexpr const Entry* nameTable() noexcept {
    return NamesOf<E>::table;
}

/// The extra input names; only enums declared with aliases have them.
template <class E, class = std::enable_if_t<(detail::AliasRows<E>::size > 0)>>
constexpr const auto& aliases() noexcept {
    return NamesOf<E>::aliases;
}
template <class E, class = std::enable_if_t<(detail::AliasRows<E>::size > 0)>>
constexpr const Entry* aliasTable() noexcept {
    return NamesOf<E>::aliases;
}

/// Every value once, in table order.
template <class E>
constexpr std::array<E, count<E>()> values() noexcept {
    std::array<E, count<E>()> result{};
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<E>(NamesOf<E>::table[i].value);
    }
    return result;
}

template <class E>
const Registry<E>& registry() {
    return Registry<E>::instance();
}

/// Never throws for a value without a name; only building the registry (out of memory)
/// can throw, and the next call builds it again.
template <class E>
boost::optional<const char*> tryToString(E value) {
    const std::string* name = Registry<E>::instance().find(static_cast<std::int32_t>(value));
    return name ? boost::optional<const char*>(name->c_str()) : boost::none;
}

template <class E>
const std::string& toString(E value) {
    const auto& reg = Registry<E>::instance();
    const std::string* name = reg.find(static_cast<std::int32_t>(value));
    if (!name) {
        reg.throwUnknownValue(static_cast<std::int32_t>(value));
    }
    return *name;
}

template <class E>
boost::optional<E> tryFromString(std::string_view text) {
    const std::int32_t* value = Registry<E>::instance().find(text);
    return value ? boost::optional<E>(static_cast<E>(*value)) : boost::none;
}

template <class E>
E fromString(std::string_view text) {
    const auto& reg = Registry<E>::instance();
    const std::int32_t* value = reg.find(text);
    if (!value) {
        reg.throwUnknownName(text);
    }
    return static_cast<E>(*value);
}

template <class E>
E fromString(const std::string& text) {
    return fromString<E>(std::string_view(text));
}

template <class E>
E fromString(const char* text) {
    return fromString<E>(std::string_view(text));
}

} // namespace qov::enums
