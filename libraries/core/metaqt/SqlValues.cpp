/*
 * Converts single column values both ways: the bind overloads turn a C++ value into the QVariant
 * given to a statement, and the read overloads check a QVariant from a row and fill the field.
 * Dates, times, UUIDs and quantities travel as text, so bind and read must agree on its form. The
 * templates readAny and bindAny pick the overload from the field's type.
 */
#include "core/metaqt/SqlValues.h"

#include "core/meta/Errors.h"
#include "core/meta/Numbers.h"
#include "core/metaqt/DateTimeText.h"
#include "core/units/Quantity.h"

#include <QDate>
#include <QDateTime>
#include <QJsonParseError>
#include <QMetaType>
#include <QTime>
#include <QUuid>

#include <stdexcept>

namespace qov::sql {

namespace {

const char* metaTypeName(int id) {
    const char* name = QMetaType::typeName(id);
    return name ? name : "unknown type";
}

// QVariant converts stored text to T and yields an invalid T when it cannot, so "2021-13-01" read
// as a QDate throws "Invalid date: 2021-13-01". The field is overwritten before the check, so a
// caller that goes on after a failure must reset it, as readRowByField does.
template <class T>
void readConverted(const QVariant& value, T& field, const char* what) {
    field = value.value<T>();
    if (!field.isValid()) {
        throw std::runtime_error(what + value.toString().toStdString());
    }
}

} // namespace

// Compares the type exactly, without conversion: an integer is refused for a QString field
// although QVariant could turn it into text.
void expectType(const QVariant& value, int typeId) {
    if (int(value.type()) != typeId) {
        throw makeRuntimeError("Value is not a ", metaTypeName(typeId), ", but a ",
                               metaTypeName(int(value.type())));
    }
}

void read(const QVariant& value, QString& field) {
    expectType(value, QMetaType::QString);
    field = value.toString();
}

void read(const QVariant& value, QByteArray& field) {
    expectType(value, QMetaType::QByteArray);
    field = value.toByteArray();
}

void read(const QVariant& value, std::string& field) {
    expectType(value, QMetaType::QString);
    field = value.toString().toStdString();
}

void read(const QVariant& value, QDate& field) {
    readConverted(value, field, "Invalid date: ");
}

void read(const QVariant& value, QDateTime& field) {
    readConverted(value, field, "Invalid date.time: ");
}

void read(const QVariant& value, QTime& field) {
    readConverted(value, field, "Invalid time: ");
}

void read(const QVariant& value, QUuid& field) {
    field = value.value<QUuid>();
    // Text that is no UUID converts to the null UUID, so this test refuses both that and a stored
    // null UUID.
    if (field.isNull()) {
        throw std::runtime_error("Invalid UUID: " + value.toString().toStdString());
    }
}

void read(const QVariant& value, Quantity& field) {
    field = parseQuantity(value.toString());
}

void read(const QVariant& value, std::int32_t& field, const Units& unit) {
    // With a unit the column is TEXT (see columnOf), so the number is parsed from text as a double
    // and then narrowed to 32 bits.
    if (unit) {
        expectType(value, QMetaType::QString);
        field = meta::numericCast<std::int32_t>(parseNumber<double>(value.toString(), unit));
    } else if (value.canConvert<int>()) {
        // An int as it is; another type converted, and a text that is no number reads as 0.
        field = value.toInt();
    } else {
        throw std::runtime_error("Invalid numerical value: " + value.toString().toStdString());
    }
}

QVariant bind(const QString& value) {
    return value;
}

QVariant bind(const QByteArray& value) {
    // A null array would bind as NULL; empty bytes are a value (a zero-length blob).
    return value.isNull() ? QVariant(QByteArray("", 0)) : QVariant(value);
}

QVariant bind(const std::string& value) {
    return QString::fromStdString(value);
}

QVariant bind(const QDate& value) {
    return value.toString(Qt::ISODate);
}

QVariant bind(const QDateTime& value) {
    return meta::dateTimeToText(value);
}

QVariant bind(const QTime& value) {
    return meta::timeToText(value);
}

QVariant bind(const QUuid& value) {
    return value.toString();
}

QVariant bind(const Quantity& value) {
    return numberText(value);
}

QVariant bind(std::int32_t value, const Units& unit) {
    if (unit) {
        return numberText(std::int64_t{value}, unit);
    }
    return QVariant(int(value));
}

namespace detail {

// A syntax error and the wrong top-level kind give the same message: "{}" throws when wantArray is
// set. readAny handles empty bytes before calling this.
QJsonDocument parseStored(const QByteArray& bytes, bool wantArray, const char* error) {
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError ||
        (wantArray ? !document.isArray() : !document.isObject())) {
        throw std::runtime_error(error);
    }
    return document;
}

} // namespace detail

} // namespace qov::sql
