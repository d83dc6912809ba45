#pragma once

// One field's value as bound to a statement and as read back from a result row.

#include "core/metaqt/JsonRecord.h"
#include "core/metaqt/NumberText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QVariant>

#include <cstdint>
#include <string>

class QDate;
class QDateTime;
class QTime;
class QUuid;

namespace qov::sql {

/// "Value is not a <wanted>, but a <actual>" unless the value has the type id.
void expectType(const QVariant& value, int typeId);

void read(const QVariant& value, QString& field);
void read(const QVariant& value, QByteArray& field);
void read(const QVariant& value, std::string& field);
void read(const QVariant& value, QDate& field);
void read(const QVariant& value, QDateTime& field);
void read(const QVariant& value, QTime& field);
void read(const QVariant& value, QUuid& field);
void read(const QVariant& value, Quantity& field);
void read(const QVariant& value, std::int32_t& field, const Units& unit = boost::none);

QVariant bind(const QString& value);
QVariant bind(const QByteArray& value);
QVariant bind(const std::string& value);
QVariant bind(const QDate& value);
QVariant bind(const QDateTime& value);
QVariant bind(const QTime& value);
QVariant bind(const QUuid& value);
QVariant bind(const Quantity& value);
QVariant bind(std::int32_t value, const Units& unit = boost::none);

namespace detail {
/// The value's bytes parsed as JSON; an Array or Object is wanted, else `error` is thrown.
QJsonDocument parseStored(const QByteArray& bytes, bool wantArray, const char* error);
} // namespace detail

/// Any stored field: absent optionals are NULL, lists and nested records compact JSON.
template <class T>
void readAny(const QVariant& value, T& field, const Units& unit = boost::none) {
    if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        field.clear();
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty()) {
            return;
        }
        const QJsonDocument document =
            detail::parseStored(bytes, true, "Expected array (using '[]')");
        json::readAny(QJsonValue(document.array()), field, unit, true);
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        using Inner = typename T::value_type;
        if constexpr (meta::isRecord<Inner>) {
            const QByteArray bytes = value.toByteArray();
            if (bytes.isEmpty()) {
                field = boost::none;
                return;
            }
            const QJsonDocument document =
                detail::parseStored(bytes, false, "Expected map (using {})");
            field.emplace();
            json::readRecord(document.object(), *field, true);
        } else if (value.isNull()) {
            field = boost::none;
        } else {
            field.emplace();
            readAny(value, *field, unit);
        }
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        read(value, field, unit);
    } else {
        read(value, field);
    }
}

/// `style` is how records inside lists and optionals are written.
template <class T>
QVariant bindAny(const T& value, const Units& unit = boost::none,
                 json::WriteStyle style = json::WriteStyle::full) {
    if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        if (value.empty()) {
            return {};
        }
        return QJsonDocument(json::writeAny(value, unit, style).toArray())
            .toJson(QJsonDocument::Compact);
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        if (!value) {
            return {};
        }
        if constexpr (meta::isRecord<typename T::value_type>) {
            return QJsonDocument(json::writeRecord(*value, style)).toJson(QJsonDocument::Compact);
        } else {
            return bindAny(*value, unit, style);
        }
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return bind(value, unit);
    } else {
        return bind(value);
    }
}

} // namespace qov::sql
