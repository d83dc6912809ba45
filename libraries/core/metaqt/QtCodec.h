#pragma once

// Plugs the Qt value types into the record codec: a record may hold QString, QByteArray,
// QDate, QTime, QDateTime, QUuid and QJsonValue fields. Include this instead of Codec.h.

#include "core/meta/Codec.h"
#include "core/metaqt/QtScalars.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QTime>
#include <QUuid>

namespace qov::meta {

template <class T, void (*read)(T&, const YAML::Node&), void (*write)(YAML::Node&, const T&)>
struct QtScalarCodec {
    static void decode(T& value, const YAML::Node& node, const Units&, Walker<T>*, Hook<T>) {
        read(value, node);
    }
    /// Reading never puts an equation on these walkers; one built by hand is still written
    /// as its equation text, like every other scalar.
    static bool encode(YAML::Node& node, const T& value, const Units&, const FetchNode* walker) {
        if (walker && walker->hasEquation()) {
            encodeString(node, *walker->equationText());
        } else {
            write(node, value);
        }
        return true;
    }
};

template <>
struct Codec<QString> : QtScalarCodec<QString, readQString, encodeQString> {};
template <>
struct Codec<QByteArray> : QtScalarCodec<QByteArray, readQByteArray, encodeQByteArray> {};
template <>
struct Codec<QDate> : QtScalarCodec<QDate, readDate, encodeDate> {};
template <>
struct Codec<QTime> : QtScalarCodec<QTime, readTime, encodeTime> {};
template <>
struct Codec<QDateTime> : QtScalarCodec<QDateTime, readDateTime, encodeDateTime> {};
template <>
struct Codec<QUuid> : QtScalarCodec<QUuid, readUuid, encodeUuid> {};
template <>
struct Codec<QJsonValue> : QtScalarCodec<QJsonValue, readJson, encodeJson> {};

} // namespace qov::meta
