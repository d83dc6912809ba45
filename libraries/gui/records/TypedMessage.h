#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <utility>

namespace qov::live {

/// A live-session JSON message: its type (a name of live::MessageType) and its payload.
struct TypedMessage {
    TypedMessage() = default;
    TypedMessage(QString type_, QJsonValue payload_)
        : type(std::move(type_)), payload(std::move(payload_)) {}

    QString type;
    QJsonValue payload;
};

/// The compact JSON text of an object with the members "type" and "payload". Header-only, so
/// that the senders need not link the records.
inline QString compactJson(const TypedMessage& message) {
    const QJsonObject object{{QStringLiteral("type"), message.type},
                             {QStringLiteral("payload"), message.payload}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace qov::live
