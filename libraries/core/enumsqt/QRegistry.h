#pragma once

// The QString registry of a member enum: the Qt twin of core/enums' std::string registry,
// the same template over QString texts, built from the same table on its own first use.

#include "core/enums/Registry.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace qov::enums {

/// Writes a looked-up text into an error message as UTF-8, up to its first NUL character and
/// capped as the std::string form is.
void writeView(std::ostream& out, QStringView text);

template <>
struct TextKind<QString> {
    using String = QString;
    using View = QStringView;
    /// QHash keeps each key's hash, so a bucket walk compares hashes before texts.
    using Map = QHash<QStringView, std::int32_t>;

    /// Names are decoded from UTF-8.
    static String decode(const char* name) { return QString::fromUtf8(name); }
    static void reserve(Map& map, std::size_t count) { map.reserve(static_cast<int>(count)); }
    static const std::int32_t* find(const Map& map, View text) noexcept {
        const auto it = map.constFind(text);
        return it == map.constEnd() ? nullptr : &it.value();
    }
    static View key(Map::const_iterator it) noexcept { return it.key(); }
    static void write(std::ostream& out, View text) { writeView(out, text); }
};

namespace detail {
extern template class RegistryCore<TextKind<QString>>;
} // namespace detail

template <class E>
using QRegistry = Registry<E, QString>;

} // namespace qov::enums
