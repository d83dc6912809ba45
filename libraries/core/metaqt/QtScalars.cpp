/*
 * Moves Qt values in and out of YAML scalars as text. The readers take the node's scalar as raw
 * bytes or as UTF-8 text; those that parse it do so into a local value first, so a refused scalar
 * throws and leaves the target untouched. The encoders build the text and hand it to assign,
 * directly or through encodeQString.
 */
#include "core/metaqt/QtScalars.h"

#include "core/metaqt/DateTimeText.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTime>
#include <QUuid>

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace qov::meta {

namespace {

// Passing the size keeps embedded zero bytes, where a bare pointer would stop at the first one.
QByteArray scalarBytes(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

QString scalarText(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Assigning to a YAML::Node sets the content of the node it refers to, so the caller's tree
// changes with it.
void assign(YAML::Node& node, const QByteArray& bytes) {
    node = bytes.toStdString();
}

} // namespace

void throwInvalid(const YAML::Node& node, const std::string& what) {
    throw std::runtime_error("Invalid " + what + ": " + node.Scalar());
}

void readQString(QString& target, const YAML::Node& node) {
    target = scalarText(node);
}

void readQByteArray(QByteArray& target, const YAML::Node& node) {
    target = scalarBytes(node);
}

void readDate(QDate& target, const YAML::Node& node) {
    const QDate value = QDate::fromString(scalarText(node), Qt::ISODate);
    if (!value.isValid()) {
        throwInvalid(node, "date");
    }
    target = value;
}

void readTime(QTime& target, const YAML::Node& node) {
    const QTime value = QTime::fromString(scalarText(node), Qt::ISODateWithMs);
    if (!value.isValid()) {
        throwInvalid(node, "time");
    }
    target = value;
}

// Qt takes text without a zone as local time. The text from encodeDateTime carries "Z" or an
// offset, so reading it back does not depend on the reader's time zone.
void readDateTime(QDateTime& target, const YAML::Node& node) {
    const QDateTime value = QDateTime::fromString(scalarText(node), Qt::ISODateWithMs);
    if (!value.isValid()) {
        throwInvalid(node, "date.time");
    }
    target = value;
}

void readUuid(QUuid& target, const YAML::Node& node) {
    const QUuid value(scalarBytes(node));
    // Unparsable text also ends up as the null UUID, so no separate format check is needed.
    if (value.isNull()) {
        throwInvalid(node, "UUID");
    }
    target = value;
}

void readJson(QJsonValue& target, const YAML::Node& node) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(scalarBytes(node), &error);
    if (error.error != QJsonParseError::NoError) {
        throw std::runtime_error("Failed to parse '" + node.Scalar() +
                                 "' as JSON: " + error.errorString().toStdString());
    }
    // The target receives an object or an array, the same two kinds that encodeJson accepts, so
    // what is read here can be written again.
    if (document.isObject()) {
        target = document.object();
    } else if (document.isArray()) {
        target = document.array();
    } else {
        throw std::runtime_error("JSON in '" + node.Scalar() + "' is neither object nor array");
    }
}

void encodeQString(YAML::Node& node, const QString& value) {
    assign(node, value.toUtf8());
}

void encodeQByteArray(YAML::Node& node, const QByteArray& value) {
    assign(node, value);
}

void encodeDate(YAML::Node& node, const QDate& value) {
    encodeQString(node, value.toString(Qt::ISODate));
}

void encodeTime(YAML::Node& node, const QTime& value) {
    encodeQString(node, timeToText(value));
}

void encodeDateTime(YAML::Node& node, const QDateTime& value) {
    encodeQString(node, dateTimeToText(value));
}

// toByteArray gives the braced form, which readUuid takes back.
void encodeUuid(YAML::Node& node, const QUuid& value) {
    assign(node, value.toByteArray());
}

void encodeJson(YAML::Node& node, const QJsonValue& value) {
    if (value.isObject()) {
        // Compact output has no indentation or line breaks, so the JSON stays on one line: {"a":
        // 1} is written as {"a":1}.
        assign(node, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    } else if (value.isArray()) {
        assign(node, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    } else {
        throw std::runtime_error("JSON is neither object nor array");
    }
}

} // namespace qov::meta
