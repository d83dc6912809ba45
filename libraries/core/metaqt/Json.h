#pragma once

// One field's value to and from JSON. Records, lists and optionals are in JsonRecord.h.

#include "core/enums/types/UnitsEnums.h"

#include <boost/optional/optional.hpp>

#include <QJsonValue>

#include <cstdint>
#include <string>

class QByteArray;
class QDate;
class QDateTime;
class QString;
class QTime;
class QUuid;

namespace qov {
struct Quantity;
} // namespace qov

namespace qov::json {

using Units = boost::optional<UnitType>;

/// The name of a JSON type in messages: "QString", "QJsonArray (using '[]')", ...
const char* typeName(QJsonValue::Type type);

/// "Value has incorrect type: expected <name> (<n>) got <name> (<n>)" unless the type fits.
void expectType(const QJsonValue& value, QJsonValue::Type expected);

void read(const QJsonValue& value, QString& field);
void read(const QJsonValue& value, std::string& field);
void read(const QJsonValue& value, QByteArray& field);
void read(const QJsonValue& value, QJsonValue& field);
void read(const QJsonValue& value, QDate& field);
void read(const QJsonValue& value, QDateTime& field);
void read(const QJsonValue& value, QTime& field);
void read(const QJsonValue& value, QUuid& field);
void read(const QJsonValue& value, Quantity& field);
void read(const QJsonValue& value, bool& field);
void read(const QJsonValue& value, double& field, const Units& unit = boost::none);
void read(const QJsonValue& value, std::int32_t& field, const Units& unit = boost::none);
/// A JSON number truncated toward zero; outside the type it fails with the conversion error.
void read(const QJsonValue& value, std::uint32_t& field);

QJsonValue write(const std::string& value);
QJsonValue write(const QString& value);
QJsonValue write(const Quantity& value);
QJsonValue write(const QByteArray& value);
QJsonValue write(const QJsonValue& value);
QJsonValue write(const QDate& value);
QJsonValue write(const QDateTime& value);
QJsonValue write(const QTime& value);
QJsonValue write(const QUuid& value);
QJsonValue write(bool value);
QJsonValue write(double value, const Units& unit = boost::none);
QJsonValue write(std::int32_t value, const Units& unit = boost::none);
QJsonValue write(std::uint32_t value);

} // namespace qov::json
