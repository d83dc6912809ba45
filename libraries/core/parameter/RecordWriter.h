#pragma once

// Writing records into named parameters, the reverse of RecordReader.h over the same field
// lists: numbers as quantities in the field's unit (integers as their exact double), flags
// and texts as they are, quantities with their own units (the parameter may take them),
// named enums as their names.

#include "core/meta/Record.h"
#include "core/meta/Traits.h"
#include "core/parameter/RecordReader.h"
#include "core/parameter/Value.h"

#include <string>
#include <type_traits>
#include <utility>

namespace qov::parameter::detail {

template <class F, class T>
void writeValue(const ValueWriter& writer, const std::string& name, const F& field,
                const T& value) {
    if constexpr (std::is_same_v<T, Quantity>) {
        writer(name, value, ChangingUnits::Allow);
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
        writer(name, value, ChangingUnits::Disallow);
    } else if constexpr (meta::isNamedEnum<T>) {
        // A value without a name leaves the parameter as it is.
        if (const auto named = enums::tryToString(value)) {
            writer(name, std::string(*named), ChangingUnits::Disallow);
        }
    } else if constexpr (std::is_arithmetic_v<T>) {
        writer(name, Quantity(static_cast<double>(value), field.forcedUnit),
               ChangingUnits::Disallow);
    } else {
        static_assert(std::is_same_v<T, void>, "no parameter writing for this field type");
    }
}

template <class R>
void writeFields(const R& record, const ValueWriter& writer, const std::string& prefix,
                 SkipPredicate skip) {
    std::size_t index = 0;
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& each) {
                    using T = typename std::decay_t<decltype(each)>::Type;
                    if (!(skip && skip(index))) {
                        const auto& value = record.*(each.member);
                        std::string name = prefix + std::string(each.key);
                        if constexpr (meta::isRecord<T>) {
                            writeFields(value, writer, name + "::", nullptr);
                        } else if constexpr (meta::containerKind<T> ==
                                             meta::ContainerKind::optional) {
                            // An absent optional leaves its parameters as they are.
                            if (value) {
                                if constexpr (meta::isRecord<meta::LeafOf<T>>) {
                                    writeFields(*value, writer, name + "::", nullptr);
                                } else {
                                    writeValue(writer, name, each, *value);
                                }
                            }
                        } else {
                            writeValue(writer, name, each, value);
                        }
                    }
                    ++index;
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
}

/// Writes every field that `skip` does not leave out, in field order.
template <class R>
void writeRecord(const R& record, const ValueWriter& writer, const std::string& prefix,
                 SkipPredicate skip = nullptr) {
    writeFields(record, writer, prefix, skip);
}

} // namespace qov::parameter::detail
