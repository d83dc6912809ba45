#pragma once

// Reading records from named parameters. A record declares its fields once (qovFields, see
// core/meta/Fields.h); the field keys under a prefix are the parameter names, and the field
// list gives each field's kind, unit and bounds:
//
//   text, flag, Quantity      the parameter's alternative of that type, as it is
//   named enums               a text naming one of the values (any other name: absent)
//   double, integers          a quantity converted into the field's unit (none: unitless),
//                             integers truncated through meta::numericCast
//   boost::optional<X>        absent while its parameter holds no value
//   records                   their own fields under "<prefix><key>::"; an optional record
//                             is absent when one of its fields cannot be read
//
// A value outside a field's bounds (NaN included) makes the record absent without an error;
// a value of the wrong type, units that do not convert or an integer that does not fit
// throw and leave the read.

#include "core/enums/Names.h"
#include "core/meta/Numbers.h"
#include "core/meta/Record.h"
#include "core/meta/Traits.h"
#include "core/parameter/Path.h"
#include "core/parameter/Value.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov::parameter {

/// True for the indices of the fields to leave out; null leaves out none.
using SkipPredicate = bool (*)(std::size_t index);

/// What a field gets when its parameter holds no value.
enum class Absence {
    /// Nothing: the record cannot be read (optional fields stay absent).
    fails,
    /// Required fields fail; the others keep the value of a value-initialised record.
    byField,
};

/// How notifiers and producers read a record; a record whose every field is needed
/// specialises this with Absence::fails.
template <class R>
inline constexpr Absence readAbsence = Absence::byField;

/// A quantity field converted into `unit`; false when the parameter holds no value.
bool getByPath(double& out, const Path& path, const boost::optional<UnitType>& unit,
               const ValueReader& reader);
/// A quantity field kept in its own unit.
bool getQuantityByPath(Quantity& out, const Path& path, const ValueReader& reader);
bool getFlagByPath(bool& out, const Path& path, const ValueReader& reader);

namespace detail {

/// The name record readers give in type errors, whatever the parameter.
inline constexpr const char* readerName = "equation";

template <class T>
void convertValue(T& out, const OptionalValue& value, const boost::optional<UnitType>& unit) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                  std::is_same_v<T, Quantity>) {
        out = valueAs<T>(value, readerName);
    } else if constexpr (std::is_same_v<T, double>) {
        out = valueAs<Quantity>(value, readerName).valueIn(unit);
    } else if constexpr (std::is_integral_v<T>) {
        out = meta::numericCast<T>(valueAs<Quantity>(value, readerName).valueIn(unit));
    } else {
        static_assert(std::is_same_v<T, void>, "no parameter reading for this field type");
    }
}

/// False for a text that names no value of an enum field.
template <class T>
bool readLeaf(T& out, const OptionalValue& value, const boost::optional<UnitType>& unit) {
    if constexpr (meta::isNamedEnum<T>) {
        const auto named = enums::tryFromString<T>(valueAs<std::string>(value, readerName));
        if (!named) {
            return false;
        }
        out = *named;
    } else {
        convertValue(out, value, unit);
    }
    return true;
}

/// Inclusive; a NaN fails the first bound there is.
template <class F, class T>
bool withinBounds(const F& field, const T& value) {
    if constexpr (meta::isRangeable<T>) {
        if (field.minimum && !(value >= *field.minimum)) {
            return false;
        }
        if (field.maximum && !(value <= *field.maximum)) {
            return false;
        }
    }
    return true;
}

struct ReadContext {
    const ValueReader& reader;
    Absence absence;
    std::string name;
};

template <class R>
bool readFields(R& record, ReadContext& context, const std::string& prefix, SkipPredicate skip);

template <class R, std::size_t I>
bool readField(R& record, ReadContext& context, const std::string& prefix, SkipPredicate skip) {
    if (skip && skip(I)) {
        return true;
    }
    const auto& field = meta::fieldAt<R, I>();
    using T = meta::FieldType<R, I>;
    auto& target = record.*(field.member);
    if constexpr (meta::isRecord<T>) {
        return readFields(target, context, prefix + std::string(field.key) + "::", nullptr);
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        using E = typename meta::ContainerOf<T>::Element;
        if constexpr (meta::isRecord<E>) {
            E nested{};
            if (readFields(nested, context, prefix + std::string(field.key) + "::", nullptr)) {
                target = std::move(nested);
            } else {
                target = boost::none;
            }
            return true;
        } else {
            context.name.assign(prefix).append(field.key);
            const OptionalValue value = context.reader(context.name);
            if (value.index() == 0) {
                target = boost::none;
                return true;
            }
            E leaf{};
            if (!readLeaf(leaf, value, field.forcedUnit)) {
                return false;
            }
            target = leaf;
            return withinBounds(field, leaf);
        }
    } else {
        context.name.assign(prefix).append(field.key);
        const OptionalValue value = context.reader(context.name);
        if (value.index() == 0) {
            if (context.absence == Absence::fails || field.presence == meta::Presence::required) {
                return false;
            }
        } else if (!readLeaf(target, value, field.forcedUnit)) {
            return false;
        }
        return withinBounds(field, target);
    }
}

template <class R, std::size_t... I>
bool readAll(R& record, ReadContext& context, const std::string& prefix, SkipPredicate skip,
             std::index_sequence<I...>) {
    // Stops at the first field that fails: later parameters are not read.
    return (readField<R, I>(record, context, prefix, skip) && ...);
}

template <class R>
bool readFields(R& record, ReadContext& context, const std::string& prefix, SkipPredicate skip) {
    return readAll(record, context, prefix, skip, std::make_index_sequence<meta::fieldCount<R>>());
}

template <class R>
void appendNames(std::vector<std::string>& names, const std::string& prefix, SkipPredicate skip) {
    std::size_t index = 0;
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& each) {
                    using F = std::decay_t<decltype(each)>;
                    using T = typename F::Type;
                    using E =
                        std::conditional_t<meta::containerKind<T> == meta::ContainerKind::optional,
                                           meta::LeafOf<T>, T>;
                    if (!(skip && skip(index))) {
                        std::string name = prefix + std::string(each.key);
                        if constexpr (meta::isRecord<E>) {
                            appendNames<E>(names, name + "::", nullptr);
                        } else {
                            names.push_back(std::move(name));
                        }
                    }
                    ++index;
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
}

/// The parameter names of the record's fields under `prefix`, in field order.
template <class R>
std::vector<std::string> recordNames(const std::string& prefix, SkipPredicate skip = nullptr) {
    std::vector<std::string> names;
    appendNames<R>(names, prefix, skip);
    return names;
}

/// The record, or none when a field that is not skipped cannot be read or is out of bounds.
/// Skipped fields keep the value of a value-initialised record.
template <class R>
boost::optional<R> readRecord(const ValueReader& reader, const std::string& prefix,
                              SkipPredicate skip = nullptr, Absence absence = Absence::fails) {
    R record{};
    ReadContext context{reader, absence, {}};
    if (!readFields(record, context, prefix, skip)) {
        return boost::none;
    }
    return record;
}

} // namespace detail

} // namespace qov::parameter
