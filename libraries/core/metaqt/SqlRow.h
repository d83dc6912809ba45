#pragma once

// The SQLite row layer's typed part: one table per record type with a field list, one row
// per record, one column per field (blanks in field names become "_"), rows keyed by "id".
// A record with its own "id" field carries its key; any other gets a leading TEXT key column.

#include "core/meta/Record.h"
#include "core/metaqt/Sql.h"
#include "core/metaqt/SqlValues.h"

#include <QStringList>

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qov::sql {

namespace detail {

inline QString columnName(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<int>(key.size()))
        .replace(QLatin1Char(' '), QLatin1Char('_'));
}

/// The column type of a field type, and whether the type forbids NULL.
template <class T>
std::pair<ColumnType, bool> columnOf(bool hasUnit) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return {hasUnit ? ColumnType::Text : ColumnType::Integer, true};
    } else if constexpr (std::is_same_v<T, QString>) {
        return {ColumnType::Text, true};
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return {ColumnType::Blob, true};
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        return {ColumnType::Text, false};
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        using Inner = typename T::value_type;
        if constexpr (meta::isRecord<Inner>) {
            return {ColumnType::Text, false};
        } else {
            return {columnOf<Inner>(hasUnit).first, false};
        }
    } else {
        static_assert(sizeof(T) == 0, "no column for this field type");
    }
}

template <class R>
bool hasOwnId() {
    return meta::applyFields([](const auto&... field) { return ((field.key == "id") || ...); },
                             meta::fieldsOf<R>().list);
}

} // namespace detail

template <class R>
bool hasIdField() {
    return detail::hasOwnId<R>();
}

/// The column names of the record's fields, in field order, without an added key column.
template <class R>
QStringList columnNames() {
    QStringList names;
    meta::applyFields(
        [&](const auto&... field) { ((names << detail::columnName(field.key)), ...); },
        meta::fieldsOf<R>().list);
    return names;
}

using UniqueField = bool (*)(std::size_t fieldIndex);

/// The wanted columns of the record type: the key column first when the record has no "id"
/// field, then one per field.
template <class R>
std::vector<Column> columnsOf(UniqueField uniqueField = nullptr) {
    std::vector<Column> columns;
    const bool ownId = hasIdField<R>();
    if (!ownId) {
        columns.push_back({QStringLiteral("id"), ColumnType::Text, true, true});
    }
    std::size_t index = 0;
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    using T = typename std::decay_t<decltype(f)>::Type;
                    const auto [type, notNull] = detail::columnOf<T>(f.forcedUnit.has_value());
                    const bool isId = f.key == "id";
                    const bool chosen = uniqueField && uniqueField(index);
                    columns.push_back({detail::columnName(f.key), type, notNull, isId || chosen});
                    ++index;
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
    return columns;
}

template <class R>
void createTable(QSqlDatabase& database, const QString& table, UniqueField uniqueField = nullptr) {
    createOrMigrateTable(database, table, columnsOf<R>(uniqueField));
}

/// Writes the record under its key: `id` must be null for a record with an "id" field and
/// given for any other. The key is checked before any statement runs. `style` is how records
/// inside the columns are written.
template <class R>
void insertOrReplace(const R& record, QSqlDatabase& database, const QString& table,
                     const QVariant& id, json::WriteStyle style = json::WriteStyle::full) {
    const bool ownId = hasIdField<R>();
    if (ownId && !id.isNull()) {
        throw std::runtime_error("ID provided for struct with an existing 'id' field");
    }
    if (!ownId && id.isNull()) {
        throw std::runtime_error("ID not provided for struct with no 'id' field");
    }
    QStringList columns;
    QVariantList values;
    if (!ownId) {
        columns << QStringLiteral("id");
        values << id;
    }
    columns << columnNames<R>();
    meta::applyFields(
        [&](const auto&... field) {
            ((values << bindAny(record.*(field.member), field.forcedUnit, style)), ...);
        },
        meta::fieldsOf<R>().list);
    detail::insertValues(database, table, columns, values);
}

/// Alias of insertOrReplace.
template <class R>
void writeRow(const R& record, QSqlDatabase& database, const QString& table,
              const QVariant& id = QVariant(), json::WriteStyle style = json::WriteStyle::full) {
    insertOrReplace(record, database, table, id, style);
}

/// The record stored under the key; fields read in order, the first failure ends the read.
template <class R>
R readRow(QSqlDatabase& database, const QString& table, const QVariant& id) {
    const QVariantMap row = detail::selectRow(database, table, id);
    R record{};
    meta::applyFields(
        [&](const auto&... field) {
            (readAny(row.value(detail::columnName(field.key)), record.*(field.member),
                     field.forcedUnit),
             ...);
        },
        meta::fieldsOf<R>().list);
    return record;
}

/// As readRow, but each field is read on its own: a field that cannot be read keeps its
/// default and is reported as `unreadable(column name, error)`, the others are read. No row
/// or a failing query still throws.
template <class R, class Report>
R readRowByField(QSqlDatabase& database, const QString& table, const QVariant& id,
                 Report&& unreadable) {
    const QVariantMap row = detail::selectRow(database, table, id);
    const R defaults{};
    R record{};
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    const QString column = detail::columnName(f.key);
                    try {
                        readAny(row.value(column), record.*(f.member), f.forcedUnit);
                    } catch (const std::runtime_error& e) {
                        record.*(f.member) = defaults.*(f.member);
                        unreadable(column, e);
                    }
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
    return record;
}

} // namespace qov::sql
