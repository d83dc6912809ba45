/*
 * Converts single values between QJsonValue and the scalar types that records hold. Types stored
 * as text are read through stringOf, and dates and times then go through readChecked, which
 * refuses what Qt cannot parse. Numbers have two forms: a plain JSON number when no unit is given,
 * or a string with the unit's name when there is one, for which the work is passed to the sql
 * number functions. A value of the wrong JSON type throws instead of being converted.
 */
#include "core/metaqt/Json.h"

#include "core/meta/Numbers.h"
#include "core/metaqt/DateTimeText.h"
#include "core/metaqt/NumberText.h"
#include "core/units/Quantity.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QUuid>

#include <stdexcept>

namespace qov::json {

namespace {

QString stringOf(const QJsonValue& value) {
    expectType(value, QJsonValue::String);
    return value.toString();
}

// Callers must name T explicitly, because a lambda only converts to the function pointer once T is
// known; it must also capture nothing. Invalid text throws with `what` as the prefix and the text
// itself after it.
template <class T>
void readChecked(const QJsonValue& value, T& field, T (*parse)(const QString&), const char* what) {
    const QString text = stringOf(value);
    field = parse(text);
    if (!field.isValid()) {
        throw std::runtime_error(what + text.toStdString());
    }
}

} // namespace

const char* typeName(QJsonValue::Type type) {
    switch (type) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "bool";
    case QJsonValue::Double:
        return "double";
    case QJsonValue::String:
        return "QString";
    case QJsonValue::Array:
        return "QJsonArray (using '[]')";
    case QJsonValue::Object:
        return "QJsonObject (using {})";
    case QJsonValue::Undefined:
        return "undefined";
    }
    return "unknown";
}

// The match is exact: the string "1" does not pass as a Double, and the undefined value that a
// missing key yields fails like any other wrong type.
void expectType(const QJsonValue& value, QJsonValue::Type expected) {
    if (value.type() != expected) {
        throw makeRuntimeError("Value has incorrect type: expected ", typeName(expected), " (",
                               int(expected), ") got ", typeName(value.type()), " (",
                               int(value.type()), ")");
    }
}

void read(const QJsonValue& value, QString& field) {
    field = stringOf(value);
}

void read(const QJsonValue& value, std::string& field) {
    field = stringOf(value).toStdString();
}

void read(const QJsonValue& value, QByteArray& field) {
    field = stringOf(value).toUtf8();
}

void read(const QJsonValue& value, QJsonValue& field) {
    field = value;
}

void read(const QJsonValue& value, QDate& field) {
    readChecked<QDate>(
        value, field, [](const QString& t) { return QDate::fromString(t, Qt::ISODate); },
        "Invalid date: ");
}

void read(const QJsonValue& value, QDateTime& field) {
    readChecked<QDateTime>(
        value, field, [](const QString& t) { return QDateTime::fromString(t, Qt::ISODateWithMs); },
        "Invalid date.time: ");
}

void read(const QJsonValue& value, QTime& field) {
    readChecked<QTime>(
        value, field, [](const QString& t) { return QTime::fromString(t, Qt::ISODateWithMs); },
        "Invalid time: ");
}

void read(const QJsonValue& value, QUuid& field) {
    const QString text = stringOf(value);
    field = QUuid(text);
    // QUuid gives the null UUID for text it cannot parse, so this one test covers malformed text
    // and the all-zero UUID alike.
    if (field.isNull()) {
        throw std::runtime_error("Invalid UUID: " + text.toStdString());
    }
}

// Takes either form: a JSON number becomes a quantity built from the value alone, while a string
// may carry a unit, as the text from write(const Quantity&) does.
void read(const QJsonValue& value, Quantity& field) {
    if (value.isDouble()) {
        field = Quantity(value.toDouble());
    } else if (value.isString()) {
        field = sql::parseQuantity(value.toString());
    } else {
        throw makeRuntimeError("Value has incorrect type: ", typeName(value.type()), " (",
                               int(value.type()), ")");
    }
}

void read(const QJsonValue& value, bool& field) {
    expectType(value, QJsonValue::Bool);
    field = value.toBool();
}

// The unit decides which JSON type is accepted. With a unit the value must be a string, which is
// converted to that unit; without one it must be a JSON number. Neither form stands in for the
// other.
void read(const QJsonValue& value, double& field, const Units& unit) {
    if (unit) {
        field = sql::parseNumber<double>(stringOf(value), unit);
    } else {
        expectType(value, QJsonValue::Double);
        field = value.toDouble();
    }
}

// Going through double loses nothing, since a double holds each 32-bit integer exactly; the cast
// then narrows the result.
void read(const QJsonValue& value, std::int32_t& field, const Units& unit) {
    double number = 0;
    read(value, number, unit);
    field = meta::numericCast<std::int32_t>(number);
}

void read(const QJsonValue& value, std::uint32_t& field) {
    expectType(value, QJsonValue::Double);
    field = meta::numericCast<std::uint32_t>(value.toDouble());
}

QJsonValue write(const std::string& value) {
    return QString::fromStdString(value);
}

QJsonValue write(const QString& value) {
    return value;
}

QJsonValue write(const Quantity& value) {
    return sql::numberText(value);
}

QJsonValue write(const QByteArray& value) {
    // Up to the first zero byte.
    const int length = value.indexOf('\0');
    // indexOf gives -1 when there is no zero byte, and then the whole array is used. The bytes
    // "ab\0c" give "ab".
    return QString::fromUtf8(value.constData(), length < 0 ? value.size() : length);
}

QJsonValue write(const QJsonValue& value) {
    return value;
}

QJsonValue write(const QDate& value) {
    return value.toString(Qt::ISODate);
}

QJsonValue write(const QDateTime& value) {
    return meta::dateTimeToText(value);
}

QJsonValue write(const QTime& value) {
    return meta::timeToText(value);
}

QJsonValue write(const QUuid& value) {
    return value.toString();
}

QJsonValue write(bool value) {
    return value;
}

QJsonValue write(double value, const Units& unit) {
    if (unit) {
        return sql::numberText(value, unit);
    }
    return value;
}

QJsonValue write(std::int32_t value, const Units& unit) {
    if (unit) {
        // The explicit std::int64_t picks the overload: a bare std::int32_t converts equally well
        // to double, std::int64_t and std::uint64_t, so the call would be ambiguous.
        return sql::numberText(std::int64_t{value}, unit);
    }
    return value;
}

QJsonValue write(std::uint32_t value) {
    // QJsonValue has no unsigned constructor, so the value is widened to qint64, which holds the
    // full unsigned 32-bit range without turning negative.
    return static_cast<qint64>(value);
}

} // namespace qov::json
