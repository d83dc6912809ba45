#pragma once

// Records with a field list, their lists and optionals, to and from JSON. Keys are the
// field names as declared; a record is read in field order, and a strict read refuses keys
// it does not know.

#include "core/meta/Errors.h"
#include "core/meta/Record.h"
#include "core/metaqt/CompactNumbers.h"
#include "core/metaqt/Json.h"
#include "core/metaqt/JsonErrors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <exception>
#include <type_traits>
#include <vector>

namespace qov::json {

/// How a record is written: `full` sets every key (an unset optional as null, an empty list
/// as []); `compact` leaves out unset optionals, empty lists and flags that are not required
/// and hold their defaults (numbers too, for the records of CompactNumbers.h), which a read
/// restores.
enum class WriteStyle { full, compact };

template <class R>
void readRecord(const QJsonObject& object, R& record, bool strict = true);
template <class R>
QJsonObject writeRecord(const R& record, WriteStyle style = WriteStyle::full);

/// Any field value: scalars through the overloads of Json.h, records, lists and optionals
/// here. `strict` passes down to nested records.
template <class T>
void readAny(const QJsonValue& value, T& field, const Units& unit = boost::none,
             bool strict = true) {
    if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        if (value.isNull() || value.isUndefined()) {
            field = boost::none;
        } else {
            field.emplace();
            readAny(value, *field, unit, strict);
        }
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        expectType(value, QJsonValue::Array);
        const QJsonArray array = value.toArray();
        field.clear();
        field.resize(static_cast<std::size_t>(array.size()));
        for (int i = 0; i < array.size(); ++i) {
            readAny(array.at(i), field[static_cast<std::size_t>(i)], unit, strict);
        }
    } else if constexpr (meta::isRecord<T>) {
        expectType(value, QJsonValue::Object);
        field = T{};
        readRecord(value.toObject(), field, strict);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>) {
        read(value, field, unit);
    } else {
        read(value, field);
    }
}

template <class T>
QJsonValue writeAny(const T& value, const Units& unit = boost::none,
                    WriteStyle style = WriteStyle::full) {
    if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        return value ? writeAny(*value, unit, style) : QJsonValue(QJsonValue::Null);
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        QJsonArray array;
        for (const auto& element : value) {
            array.append(writeAny(element, unit, style));
        }
        return array;
    } else if constexpr (meta::isRecord<T>) {
        return writeRecord(value, style);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>) {
        return write(value, unit);
    } else {
        return write(value);
    }
}

namespace detail {

inline QString keyOf(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<int>(key.size()));
}

template <class R, class F>
void readField(const QJsonObject& object, R& record, const F& field, bool strict) {
    const QJsonValue value = object.value(keyOf(field.key));
    try {
        if (value.isNull() || value.isUndefined()) {
            if (field.presence == meta::Presence::required) {
                throw meta::missingJsonValueError(field.key);
            }
            record.*(field.member) = meta::defaultsOf<R>().*(field.member);
            return;
        }
        readAny(value, record.*(field.member), field.forcedUnit, strict);
    } catch (const std::exception& e) {
        throw meta::nodeError(field.key, e.what());
    }
}

/// True when the compact style leaves the field's value out.
template <class R, class F>
bool leftOut(const R& record, const F& field) {
    using T = typename F::Type;
    const T& value = record.*(field.member);
    if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        return !value;
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        return value.empty();
    } else if constexpr (std::is_same_v<T, bool> ||
                         (std::is_arithmetic_v<T> && CompactOmitsNumbers<R>::value)) {
        return field.presence != meta::Presence::required &&
               value == meta::defaultsOf<R>().*(field.member);
    } else {
        return false;
    }
}

} // namespace detail

template <class R>
void readRecord(const QJsonObject& object, R& record, bool strict) {
    meta::applyFields(
        [&](const auto&... field) { (detail::readField(object, record, field, strict), ...); },
        meta::fieldsOf<R>().list);
    if (!strict) {
        return;
    }
    const auto& names = meta::fieldNames<R>();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (std::none_of(names.begin(), names.end(),
                         [&](const char* name) { return key == name; })) {
            throw meta::unexpectedNodeError(it.key());
        }
    }
}

template <class R>
R readRecord(const QJsonObject& object, bool strict = true) {
    R record{};
    readRecord(object, record, strict);
    return record;
}

template <class R>
QJsonObject writeRecord(const R& record, WriteStyle style) {
    QJsonObject object;
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    if (style == WriteStyle::compact && detail::leftOut(record, f)) {
                        return;
                    }
                    object[detail::keyOf(f.key)] =
                        writeAny(record.*(f.member), f.forcedUnit, style);
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
    return object;
}

} // namespace qov::json
