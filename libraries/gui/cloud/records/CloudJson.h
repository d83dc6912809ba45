#pragma once

// The cached cloud records as compact JSON and as the bytes stored under their keys. A
// record is written without unset optionals, empty lists and flags at their defaults; it is
// read strictly unless asked otherwise. Each record's functions are compiled once, in the
// record's source.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace qov::cloud {

template <class R>
QJsonObject toJson(const R& record);
template <class R>
QJsonArray toJson(const std::vector<R>& list);

/// Failures throw std::runtime_error: "Node '<key>': ..." per level, "Missing JSON value
/// '<key>'", "Unexpected node '<key>'" (strict only), the JSON type errors.
template <class R>
R fromJson(const QJsonObject& object, bool strict = true);
/// An element's failure names no index.
template <class R>
std::vector<R> listFromJson(const QJsonArray& array, bool strict = true);

/// The compact JSON text stored for a value; a null pointer gives empty bytes.
template <class R>
QByteArray toStored(const std::shared_ptr<const R>& record);
template <class R>
QByteArray toStored(const std::shared_ptr<const std::vector<R>>& list);

/// A stored record, read strictly; empty or unparsable bytes read as {} (and fail on the
/// first required key).
template <class R>
R fromStored(const QByteArray& bytes);
/// A stored list, read strictly; empty bytes and a document that is no array give an empty
/// list.
template <class R>
std::vector<R> listFromStored(const QByteArray& bytes);

} // namespace qov::cloud

/// Declares that the record's JSON functions are compiled elsewhere.
#define QOV_CLOUD_EXTERN_JSON(R)                                                                   \
    namespace qov::cloud {                                                                         \
    extern template QJsonObject toJson<R>(const R&);                                               \
    extern template QJsonArray toJson<R>(const std::vector<R>&);                                   \
    extern template R fromJson<R>(const QJsonObject&, bool);                                       \
    extern template std::vector<R> listFromJson<R>(const QJsonArray&, bool);                       \
    extern template QByteArray toStored<R>(const std::shared_ptr<const R>&);                       \
    extern template QByteArray toStored<R>(const std::shared_ptr<const std::vector<R>>&);          \
    extern template R fromStored<R>(const QByteArray&);                                            \
    extern template std::vector<R> listFromStored<R>(const QByteArray&);                           \
    }
