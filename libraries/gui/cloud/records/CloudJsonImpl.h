/*
 * Implements conversion between records, JSON values and stored bytes on top of the generic record
 * reader and writer. The stored forms go through the JSON forms: writing serialises the result of
 * toJson, and reading parses the bytes and passes the object or array on, always strictly. The
 * macro at the end instantiates the whole set for one record type.
 */
#pragma once

// The definitions behind CloudJson.h; included by the one source of each record only.

#include "core/metaqt/JsonRecord.h"
#include "gui/cloud/records/CloudJson.h"

#include <QJsonDocument>

namespace qov::cloud {

template <class R>
QJsonObject toJson(const R& record) {
    return json::writeRecord(record, json::WriteStyle::compact);
}

template <class R>
QJsonArray toJson(const std::vector<R>& list) {
    // The generic writer returns a JSON value of any kind; a vector's is unwrapped as an array.
    return json::writeAny(list, boost::none, json::WriteStyle::compact).toArray();
}

template <class R>
R fromJson(const QJsonObject& object, bool strict) {
    return json::readRecord<R>(object, strict);
}

template <class R>
std::vector<R> listFromJson(const QJsonArray& array, bool strict) {
    std::vector<R> list;
    // Fills the local list in place; a failure leaves by exception, so no partial list is
    // returned.
    json::readAny(QJsonValue(array), list, boost::none, strict);
    return list;
}

template <class R>
QByteArray toStored(const std::shared_ptr<const R>& record) {
    // Null is stored as no bytes at all, not as the JSON text null.
    return record ? QJsonDocument(toJson(*record)).toJson(QJsonDocument::Compact) : QByteArray();
}

template <class R>
QByteArray toStored(const std::shared_ptr<const std::vector<R>>& list) {
    // A null list gives no bytes while an empty one gives "[]"; listFromStored reads both as an
    // empty list.
    return list ? QJsonDocument(toJson(*list)).toJson(QJsonDocument::Compact) : QByteArray();
}

template <class R>
R fromStored(const QByteArray& bytes) {
    // Bytes that do not parse give a null document, whose object() is empty, so a record with
    // required keys throws here.
    return fromJson<R>(QJsonDocument::fromJson(bytes).object(), true);
}

template <class R>
std::vector<R> listFromStored(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Unlike a single record, damaged bytes do not throw here, but an array with a bad element
    // still does.
    return document.isArray() ? listFromJson<R>(document.array(), true) : std::vector<R>();
}

} // namespace qov::cloud

/// Compiles the record's JSON functions; one source per record.
#define QOV_CLOUD_INSTANTIATE_JSON(R)                                                              \
    namespace qov::cloud {                                                                         \
    template QJsonObject toJson<R>(const R&);                                                      \
    template QJsonArray toJson<R>(const std::vector<R>&);                                          \
    template R fromJson<R>(const QJsonObject&, bool);                                              \
    template std::vector<R> listFromJson<R>(const QJsonArray&, bool);                              \
    template QByteArray toStored<R>(const std::shared_ptr<const R>&);                              \
    template QByteArray toStored<R>(const std::shared_ptr<const std::vector<R>>&);                 \
    template R fromStored<R>(const QByteArray&);                                                   \
    template std::vector<R> listFromStored<R>(const QByteArray&);                                  \
    }
