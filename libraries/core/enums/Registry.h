#pragma once

#include "core/enums/Entry.h"
#include "core/enums/ValueIndex.h"

#include <boost/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qov::enums {

/// Writes a looked-up text into an error message: its bytes, capped (text from a peer can be
/// long) at maxQuotedBytes and then followed by "...".
void writeView(std::ostream& out, std::string_view text);

/// The description of a member enum, found by argument-dependent lookup of the
/// `qovEnumNames` declaration that QOV_ENUM leaves beside the enum.
template <class E>
using NamesOf = decltype(qovEnumNames(std::declval<E>()));

namespace detail {

/// Bytes of a looked-up text that an error message quotes.
constexpr std::size_t maxQuotedBytes = 256;

template <class E, class = void>
struct AliasRows {
    static constexpr const Entry* data = nullptr;
    static constexpr std::size_t size = 0;
};
template <class E>
struct AliasRows<E, std::void_t<decltype(NamesOf<E>::aliases)>> {
    static constexpr const Entry* data = NamesOf<E>::aliases;
    static constexpr std::size_t size = std::size(NamesOf<E>::aliases);
};

/// The type-independent part of a registry; values are held as their integers.
class RegistryCore {
public:
    RegistryCore(const char* typeName, const Entry* table, std::size_t count, const Entry* aliases,
                 std::size_t aliasCount);
    RegistryCore(const RegistryCore&) = delete;
    RegistryCore& operator=(const RegistryCore&) = delete;

    /// The canonical name of a value, or null.
    const std::string* find(std::int32_t value) const noexcept {
        const std::ptrdiff_t row = index.find(value);
        return row == ValueIndex::npos ? nullptr : &valueToName[static_cast<std::size_t>(row)];
    }
    /// The value of an accepted name, or null.
    const std::int32_t* find(std::string_view text) const noexcept {
        const auto it = nameToValue.find(text);
        return it == nameToValue.end() ? nullptr : &it->second;
    }

    [[noreturn]] void throwUnknownValue(std::int32_t value) const;
    [[noreturn]] void throwUnknownName(std::string_view text) const;

    /// Writes every accepted name in single quotes, separated by ", ".
    void writeNames(std::ostream& out) const;

    // Names held by alternative spellings of the same fields.
    const std::vector<std::string>& byValue() const noexcept { return valueToName; }
    const auto& byName() const noexcept { return nameToValue; }
    const std::vector<std::string>& aliases() const noexcept { return aliasNames; }

    /// Canonical names in table order; `index` finds a value's row.
    std::vector<std::string> valueToName;
    ValueIndex index;
    /// Every accepted text (canonical and alias) as a view into the strings above. The
    /// standard hash reads a word at a time (a byte-wise combine costs three times as much
    /// on long names), and small tables are searched without hashing.
    std::unordered_map<std::string_view, std::int32_t> nameToValue;
    std::vector<std::string> aliasNames;
    const char* typeName;
};

} // namespace detail

/// The lookup tables of one member enum, built on first use and never destroyed (log
/// code converts levels during static destruction). The texts are std::string here; the
/// QString registry is the specialisation of the Qt twin area (core/enumsqt).
template <class E, class S = std::string>
class Registry : public detail::RegistryCore {
    static_assert(std::is_same_v<S, std::string>, "include core/enumsqt/QNames.h for QString");

public:
    static const Registry& instance() {
        static const Registry* registry = new Registry();
        return *registry;
    }

private:
    Registry()
        : RegistryCore(NamesOf<E>::typeName, NamesOf<E>::table, std::size(NamesOf<E>::table),
                       detail::AliasRows<E>::data, detail::AliasRows<E>::size) {}
};

} // namespace qov::enums
