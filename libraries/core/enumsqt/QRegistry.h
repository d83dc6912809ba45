#pragma once

// The QString registry of a member enum: the Qt twin of core/enums' std::string registry,
// built from the same table on its own first use.

#include "core/enums/Registry.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace qov::enums {

/// Writes a looked-up text into an error message as UTF-8, up to its first NUL character and
/// capped as the std::string form is.
void writeView(std::ostream& out, QStringView text);

namespace detail {

/// The type-independent part of a QString registry.
class QRegistryCore {
public:
    QRegistryCore(const char* typeName, const Entry* table, std::size_t count, const Entry* aliases,
                  std::size_t aliasCount);
    QRegistryCore(const QRegistryCore&) = delete;
    QRegistryCore& operator=(const QRegistryCore&) = delete;

    /// The canonical name of a value, or null.
    const QString* find(std::int32_t value) const noexcept {
        const std::ptrdiff_t row = index.find(value);
        return row == ValueIndex::npos ? nullptr : &valueToName[static_cast<std::size_t>(row)];
    }
    /// The value of an accepted name, or null.
    const std::int32_t* find(QStringView text) const noexcept {
        const auto it = nameToValue.constFind(text);
        return it == nameToValue.constEnd() ? nullptr : &it.value();
    }

    [[noreturn]] void throwUnknownValue(std::int32_t value) const;
    [[noreturn]] void throwUnknownName(QStringView text) const;

    /// Writes every accepted name in single quotes, separated by ", ", as UTF-8.
    void writeNames(std::ostream& out) const;

    const auto& byName() const noexcept { return nameToValue; }

private:
    /// Canonical names decoded from UTF-8, in table order; then the alias names.
    std::vector<QString> valueToName;
    std::vector<QString> aliasNames;
    ValueIndex index;
    /// Views into the strings above, which never change once the views are taken. QHash keeps
    /// each key's hash, so a bucket walk compares hashes before texts.
    QHash<QStringView, std::int32_t> nameToValue;
    const char* typeName;
};

} // namespace detail

/// The QString registry of a member enum; like the std::string one it is never destroyed.
template <class E>
class Registry<E, QString> : public detail::QRegistryCore {
public:
    static const Registry& instance() {
        static const Registry* registry = new Registry();
        return *registry;
    }

private:
    Registry()
        : QRegistryCore(NamesOf<E>::typeName, NamesOf<E>::table, std::size(NamesOf<E>::table),
                        detail::AliasRows<E>::data, detail::AliasRows<E>::size) {}
};

template <class E>
using QRegistry = Registry<E, QString>;

} // namespace qov::enums
