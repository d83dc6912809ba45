#pragma once

#include "core/log/Log.h"

#include <QString>

#include <boost/optional.hpp>

#include <functional>
#include <vector>

namespace qov::cloud {

/// The values of the names that the lookup knows, in order; each unknown name is skipped
/// with a warning.
template <class E>
std::vector<E> parseEnumValues(const std::vector<QString>& names,
                               const std::function<boost::optional<E>(const QString&)>& lookup) {
    std::vector<E> values;
    for (const QString& name : names) {
        if (const auto value = lookup(name)) {
            values.push_back(*value);
        } else {
            QOV_LOG(warn) << "Ignoring unknown value " << name.toStdString();
        }
    }
    return values;
}

} // namespace qov::cloud
