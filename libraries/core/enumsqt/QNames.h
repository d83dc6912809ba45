#pragma once

// Conversions between member enums and their names as QString. Each uses only the QString
// registry, and throws the same std::runtime_error texts as the std::string conversions.

#include "core/enums/Names.h"
#include "core/enumsqt/QRegistry.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QStringView>

namespace qov::enums {

template <class E>
const QRegistry<E>& qRegistry() {
    return QRegistry<E>::instance();
}

template <class E>
const QString& toQString(E value) {
    const auto& reg = QRegistry<E>::instance();
    const QString* name = reg.find(static_cast<std::int32_t>(value));
    if (!name) {
        reg.throwUnknownValue(static_cast<std::int32_t>(value));
    }
    return *name;
}

/// A copy that shares the registry's text.
template <class E>
boost::optional<QString> tryToQString(E value) {
    const QString* name = QRegistry<E>::instance().find(static_cast<std::int32_t>(value));
    return name ? boost::optional<QString>(*name) : boost::none;
}

template <class E>
E fromQString(QStringView text) {
    const auto& reg = QRegistry<E>::instance();
    const std::int32_t* value = reg.find(text);
    if (!value) {
        reg.throwUnknownName(text);
    }
    return static_cast<E>(*value);
}

template <class E>
boost::optional<E> tryFromQString(QStringView text) {
    const std::int32_t* value = QRegistry<E>::instance().find(text);
    return value ? boost::optional<E>(static_cast<E>(*value)) : boost::none;
}

} // namespace qov::enums
