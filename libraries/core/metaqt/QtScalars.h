#pragma once

// YAML scalars of Qt value types. None of them ever holds an equation.

#include <string>

class QByteArray;
class QDate;
class QDateTime;
class QJsonValue;
class QString;
class QTime;
class QUuid;

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {

/// "Invalid <what>: <scalar>".
[[noreturn]] void throwInvalid(const YAML::Node& node, const std::string& what);

void readQString(QString& target, const YAML::Node& node);
void readQByteArray(QByteArray& target, const YAML::Node& node);
void readDate(QDate& target, const YAML::Node& node);
void readTime(QTime& target, const YAML::Node& node);
void readDateTime(QDateTime& target, const YAML::Node& node);
/// The braced or bare 8-4-4-4-12 form; the all-zero UUID is refused like unreadable text.
void readUuid(QUuid& target, const YAML::Node& node);
/// A JSON object or array given as text.
void readJson(QJsonValue& target, const YAML::Node& node);

void encodeQString(YAML::Node& node, const QString& value);
void encodeQByteArray(YAML::Node& node, const QByteArray& value);
void encodeDate(YAML::Node& node, const QDate& value);
void encodeTime(YAML::Node& node, const QTime& value);
void encodeDateTime(YAML::Node& node, const QDateTime& value);
void encodeUuid(YAML::Node& node, const QUuid& value);
/// Compact JSON text; anything but an object or an array throws.
void encodeJson(YAML::Node& node, const QJsonValue& value);

} // namespace qov::meta
