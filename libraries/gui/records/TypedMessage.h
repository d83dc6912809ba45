#pragma once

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

} // namespace qov::live
