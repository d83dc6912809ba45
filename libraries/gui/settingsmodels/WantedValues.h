#pragma once

// What mode options and streams share about the parameter values they want: comparing a
// wanted value with a current one, reading a present value, and the permission check.

#include "core/enums/types/PermissionEnums.h"
#include "core/parameter/Value.h"
#include "core/units/Quantity.h"
#include "gui/parameter/CollectionWrapper.h"

#include <QMetaType>

#include <boost/optional/optional.hpp>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

namespace qov::model {

/// The types the mode options' and streams' slots carry: the parameter wrappers and the
/// permission list; once, any thread.
inline void registerWantedValueTypes() {
    static const bool registered = [] {
        registerParameterTypes();
        qRegisterMetaType<std::vector<qov::Permission>>("std::vector<qov::Permission>");
        return true;
    }();
    (void)registered;
}

/// Texts by their bytes, quantities by unit and number, flags by identity.
inline bool sameValue(const parameter::ValueVariant& a, const parameter::ValueVariant& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* q = std::get_if<Quantity>(&a)) {
        const Quantity& r = std::get<Quantity>(b);
        return q->unit == r.unit && q->value == r.value;
    }
    return a == b;
}

/// The value, or nothing when the parameter has none.
inline boost::optional<parameter::ValueVariant> present(const parameter::OptionalValue& value) {
    return std::visit(
        [](const auto& v) -> boost::optional<parameter::ValueVariant> {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                return boost::none;
            } else {
                return parameter::ValueVariant(v);
            }
        },
        value);
}

inline bool holdsAll(const std::vector<Permission>& held, const std::vector<Permission>& needed) {
    return std::all_of(needed.begin(), needed.end(), [&](Permission p) {
        return std::find(held.begin(), held.end(), p) != held.end();
    });
}

} // namespace qov::model
