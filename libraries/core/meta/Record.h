#pragma once

// Compile-time access to the field list of a record declared with Fields.h.

#include "core/meta/Extern.h"
#include "core/meta/Fields.h"
#include "core/meta/Range.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace qov::meta {

template <class R>
using RecordFieldsOf = decltype(qovFields(static_cast<const R*>(nullptr)));

/// The record's field list, built once.
template <class R>
const RecordFieldsOf<R>& fieldsOf() {
    static const RecordFieldsOf<R> list = qovFields(static_cast<const R*>(nullptr));
    return list;
}

template <class R>
constexpr std::size_t fieldCount = fieldListSize<decltype(RecordFieldsOf<R>::list)>;

template <class R, std::size_t I>
using FieldAt = FieldListElement<I, decltype(RecordFieldsOf<R>::list)>;

template <class R, std::size_t I>
using FieldType = typename FieldAt<R, I>::Type;

template <class R, std::size_t I>
const FieldAt<R, I>& fieldAt() {
    return fieldIn<I>(fieldsOf<R>().list);
}

/// Equality of one field; fixed arrays compare element by element, not by address.
template <class T>
bool equalMember(const T& a, const T& b) {
    if constexpr (std::is_array_v<T>) {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    } else {
        return a == b;
    }
}

/// Field-by-field equality taken from the record's field list, so that no second list of
/// the fields has to be kept in step with it.
template <class R>
bool equalFields(const R& a, const R& b) {
    return applyFields(
        [&](const auto&... field) {
            return (equalMember(a.*(field.member), b.*(field.member)) && ...);
        },
        fieldsOf<R>().list);
}

/// The value-initialised record whose fields are the defaults.
template <class R>
const R& defaultsOf() {
    static const R defaults{};
    return defaults;
}

/// The keys in field order: the valid tags of the record.
template <class R>
const std::array<const char*, fieldCount<R>>& fieldNames() {
    static const auto names = applyFields(
        [](const auto&... field) {
            return std::array<const char*, fieldCount<R>>{field.key.data()...};
        },
        fieldsOf<R>().list);
    return names;
}

/// The limits of field I, applied to a value stored into it (or into one of its elements).
template <class R, std::size_t I>
void checkField(LeafOf<FieldType<R, I>>* value) {
    const auto& field = fieldAt<R, I>();
    checkRange(*value, field.key, field.minimum, field.maximum);
}

/// The post-set hook of field I: its range check for numbers, nothing for other types.
template <class R, std::size_t I>
constexpr Hook<FieldType<R, I>> fieldHook() {
    if constexpr (isRangeable<LeafOf<FieldType<R, I>>>) {
        return &checkField<R, I>;
    } else {
        return nullptr;
    }
}

/// Runs the checks of every field in field order, minimum before maximum, on a whole record
/// (for records that arrive from elsewhere than a data file). Nested records check themselves.
template <class R>
void checkRanges(const R& record) {
    applyFields(
        [&record](const auto&... field) {
            (forEachLeaf(record.*(field.member),
                         [&field](const auto& value) {
                             using Leaf = std::decay_t<decltype(value)>;
                             if constexpr (isRangeable<Leaf>) {
                                 checkRange(value, field.key, field.minimum, field.maximum);
                             }
                         }),
             ...);
        },
        fieldsOf<R>().list);
}

} // namespace qov::meta

/// Declares == and != of a record from its field list; use it after the record's qovFields.
#define QOV_RECORD_EQUALITY(R)                                                                     \
    inline bool operator==(const R& a, const R& b) {                                               \
        return ::qov::meta::equalFields(a, b);                                                     \
    }                                                                                              \
    inline bool operator!=(const R& a, const R& b) {                                               \
        return !(a == b);                                                                          \
    }
