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

/// What a registry holds its texts in: the string, its view, the map from views to values,
/// and how a name is decoded, looked up, walked and quoted. The std::string kind is here; the
/// QString kind is given by the Qt twin area (core/enumsqt), so that this area needs no Qt.
template <class S>
struct TextKind {
    static_assert(sizeof(S) == 0, "include core/enumsqt/QNames.h for QString");
};

template <>
struct TextKind<std::string> {
    using String = std::string;
    using View = std::string_view;
    /// The standard hash reads a word at a time (a byte-wise combine costs three times as much
    /// on long names), and small tables are searched without hashing.
    using Map = std::unordered_map<std::string_view, std::int32_t>;

    static String decode(const char* name) { return name; }
    static void reserve(Map& map, std::size_t count) {
        map.max_load_factor(1.0f);
        map.reserve(count);
    }
    static const std::int32_t* find(const Map& map, View text) noexcept {
        const auto it = map.find(text);
        return it == map.end() ? nullptr : &it->second;
    }
    static View key(Map::const_iterator it) noexcept { return it->first; }
    static void write(std::ostream& out, View text) { writeView(out, text); }
};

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

/// The enum-independent part of a registry over one kind of text; values are held as their
/// integers. Its members are compiled once per kind (RegistryCoreImpl.h).
template <class Texts>
class RegistryCore {
public:
    using String = typename Texts::String;
    using View = typename Texts::View;
    using Map = typename Texts::Map;

    RegistryCore(const char* typeName, const Entry* table, std::size_t count, const Entry* aliases,
                 std::size_t aliasCount);
    RegistryCore(const RegistryCore&) = delete;
    RegistryCore& operator=(const RegistryCore&) = delete;

    /// The canonical name of a value, or null.
    const String* find(std::int32_t value) const noexcept {
        const std::ptrdiff_t row = index.find(value);
        return row == ValueIndex::npos ? nullptr : &valueToName[static_cast<std::size_t>(row)];
    }
    /// The value of an accepted name, or null.
    const std::int32_t* find(View text) const noexcept { return Texts::find(nameToValue, text); }

    [[noreturn]] void throwUnknownValue(std::int32_t value) const;
    [[noreturn]] void throwUnknownName(View text) const;

    /// Writes every accepted name in single quotes, separated by ", ".
    void writeNames(std::ostream& out) const;

    // Names held by alternative spellings of the same fields.
    const std::vector<String>& byValue() const noexcept { return valueToName; }
    const Map& byName() const noexcept { return nameToValue; }
    const std::vector<String>& aliases() const noexcept { return aliasNames; }

private:
    /// Canonical names in table order, then the alias names; `index` finds a value's row.
    std::vector<String> valueToName;
    std::vector<String> aliasNames;
    ValueIndex index;
    /// Every accepted text (canonical and alias) as a view into the strings above, which never
    /// change once the views are taken.
    Map nameToValue;
    const char* typeName;
};

extern template class RegistryCore<TextKind<std::string>>;

} // namespace detail

/// The lookup tables of one member enum, built on first use and never destroyed (log
/// code converts levels during static destruction). The texts are std::string by default;
/// the QString registry needs the Qt twin area (core/enumsqt).
template <class E, class S = std::string>
class Registry : public detail::RegistryCore<TextKind<S>> {
public:
    static const Registry& instance() {
        static const Registry* registry = new Registry();
        return *registry;
    }

private:
    Registry()
        : detail::RegistryCore<TextKind<S>>(
              NamesOf<E>::typeName, NamesOf<E>::table, std::size(NamesOf<E>::table),
              detail::AliasRows<E>::data, detail::AliasRows<E>::size) {}
};

} // namespace qov::enums
