#pragma once

// Converters written once for records whose table or struct carries field k of the record's
// field list in slot k (the script sections, the sequences, the user controls). The native
// side comes from the field list, the wire side from the types that flatc generates for
// each slot, so a record and its schema cannot drift apart without a compile error or a
// failing round trip.
//
// Per field, by native type: numbers and flags are scalars left out at 0; enumerations,
// texts and fixed name arrays are strings; optionals are written only when held; records
// are nested tables or inline structs (a zero struct stays out); vectors and string-keyed
// maps (as entry tables of key and value) are written in order. Reading mirrors it: an
// absent table record is the record's default, unchecked; an absent struct is the zero
// struct, checked; every map value is read and checked before a repeated key is dropped.

#include "core/meta/Record.h"
#include "core/wire/detail/Common.h"

#include <algorithm>
#include <tuple>

namespace qov::comm::reflect {

template <class W, std::size_t I>
using SlotType = std::remove_cv_t<typename W::Traits::template FieldType<I>>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<boost::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class V>
struct IsMap<std::map<std::string, V>> : std::true_type {};

/// The wire type behind a slot that holds a pointer (sub-table, struct, string, vector).
template <class P>
using Pointee = std::remove_cv_t<std::remove_pointer_t<P>>;

template <class V>
struct VectorElement;
template <class E>
struct VectorElement<flatbuffers::Vector<Offset<E>>> {
    using type = E;
};

/// Nothing to build before the table: the value is added as it is.
struct Inline {};

/// A struct value kept until the table is filled; absent when zero or not held.
template <class S>
struct InlineStruct {
    S value;
    bool present = false;
};

template <class WF, class N>
auto prepare(FlatBufferBuilder& fbb, const N& value);

template <class WF, class N, class P>
void add(FlatBufferBuilder& fbb, flatbuffers::voffset_t slot, const N& value, const P& prepared);

template <class WF, class N>
void read(WF wire, N& out);

// --- Range checks ----------------------------------------------------------------------------

template <class T, class F>
bool withinLimits(const T& value, const F& field) {
    bool within = true;
    meta::forEachLeaf(value, [&](const auto& leaf) {
        if constexpr (meta::isRangeable<std::decay_t<decltype(leaf)>>) {
            within = within && (!field.minimum || leaf >= *field.minimum) &&
                     (!field.maximum || leaf <= *field.maximum);
        }
    });
    return within;
}

/// meta::checkRanges with its passing path inlined: long curves are read point by point,
/// and only a record that breaks a limit goes through the one check that builds the error.
/// withinLimits of one field over every element, with the limits held in locals: a long
/// curve is then a tight loop instead of a reload of the field list per point.
template <class X, class F>
bool allWithinLimits(const std::vector<X>& elements, const F& field) {
    using T = typename F::Type;
    if constexpr (meta::isRangeable<T>) {
        const bool hasMin = static_cast<bool>(field.minimum);
        const bool hasMax = static_cast<bool>(field.maximum);
        if (!hasMin && !hasMax) {
            return true;
        }
        const T low = hasMin ? *field.minimum : T();
        const T high = hasMax ? *field.maximum : T();
        const auto member = field.member;
        bool within = true;
        for (const X& element : elements) {
            const T value = element.*member;
            within &= (!hasMin || value >= low) & (!hasMax || value <= high);
        }
        return within;
    } else {
        for (const X& element : elements) {
            if (!withinLimits(element.*(field.member), field)) {
                return false;
            }
        }
        return true;
    }
}

template <class R, class List = decltype(meta::RecordFieldsOf<R>::list)>
void checkRanges(const R& record, const List& list = meta::fieldsOf<R>().list) {
    const bool within = meta::applyFields(
        [&record](const auto&... field) {
            return (withinLimits(record.*(field.member), field) && ...);
        },
        list);
    if (!within) {
        meta::checkRanges(record);
    }
}

// --- Whole records ---------------------------------------------------------------------------

template <class T, class W, std::size_t... I>
Offset<W> createTable(FlatBufferBuilder& fbb, const T& record, std::index_sequence<I...>) {
    const auto& list = meta::fieldsOf<T>().list;
    // Braces build the children left to right, so they come in slot order.
    const std::tuple<decltype(prepare<SlotType<W, I>>(fbb,
                                                      record.*(meta::fieldIn<I>(list).member)))...>
        prepared{prepare<SlotType<W, I>>(fbb, record.*(meta::fieldIn<I>(list).member))...};
    const flatbuffers::uoffset_t start = fbb.StartTable();
    (add<SlotType<W, I>>(fbb,
                         flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(I)),
                         record.*(meta::fieldIn<I>(list).member), std::get<I>(prepared)),
     ...);
    return Offset<W>(fbb.EndTable(start));
}

template <class W, class T>
Offset<W> createTable(FlatBufferBuilder& fbb, const T& record) {
    static_assert(meta::fieldCount<T> == W::Traits::fields_number, "one slot per field");
    return createTable<T, W>(fbb, record, std::make_index_sequence<meta::fieldCount<T>>{});
}

template <class T, class W, std::size_t... I>
void unpackTable(const W& wire, T& record, std::index_sequence<I...>) {
    const auto& list = meta::fieldsOf<T>().list;
    (read(wire.template get_field<I>(), record.*(meta::fieldIn<I>(list).member)), ...);
    checkRanges(record);
}

template <class W, class T>
void unpackTable(const W& wire, T& record) {
    static_assert(meta::fieldCount<T> == W::Traits::fields_number, "one slot per field");
    unpackTable(wire, record, std::make_index_sequence<meta::fieldCount<T>>{});
}

template <class S, class T, std::size_t... I>
S createStruct(const T& record, std::index_sequence<I...>) {
    const auto& list = meta::fieldsOf<T>().list;
    // The generated constructor zeroes the padding; flags become 0 or 1.
    return S(static_cast<SlotType<S, I>>(record.*(meta::fieldIn<I>(list).member))...);
}

template <class S, class T>
S createStruct(const T& record) {
    static_assert(meta::fieldCount<T> == S::Traits::fields_number, "one field per field");
    return createStruct<S>(record, std::make_index_sequence<meta::fieldCount<T>>{});
}

template <class S, class T, class List, std::size_t... I>
void assignStruct(const S& wire, T& record, const List& list, std::index_sequence<I...>) {
    ((record.*(meta::fieldIn<I>(list).member) =
          static_cast<std::remove_reference_t<decltype(record.*(meta::fieldIn<I>(list).member))>>(
              wire.template get_field<I>())),
     ...);
}

template <class S, class T, class List = decltype(meta::RecordFieldsOf<T>::list)>
void unpackStruct(const S& wire, T& record, const List& list = meta::fieldsOf<T>().list) {
    static_assert(meta::fieldCount<T> == S::Traits::fields_number, "one field per field");
    assignStruct(wire, record, list, std::make_index_sequence<meta::fieldCount<T>>{});
    checkRanges(record, list);
}

/// A vector of structs: every element copied first, then each field's limits checked over
/// the whole vector; only a vector that breaks one is checked element by element, so the
/// error is the one of its first bad element.
template <class S, class X>
void readStructVector(const std::uint8_t* at, std::size_t count, std::vector<X>& out) {
    static_assert(meta::fieldCount<X> == S::Traits::fields_number, "one field per field");
    const auto& list = meta::fieldsOf<X>().list;
    constexpr auto indices = std::make_index_sequence<meta::fieldCount<X>>{};
    out.resize(count);
    for (X& element : out) {
        assignStruct(loadStruct<S>(at), element, list, indices);
        at += sizeof(S);
    }
    const bool within = meta::applyFields(
        [&out](const auto&... field) { return (allWithinLimits(out, field) && ...); }, list);
    if (!within) {
        for (const X& element : out) {
            meta::checkRanges(element);
        }
    }
}

// --- Fields ----------------------------------------------------------------------------------

template <class WF>
constexpr bool isSubTable = std::is_pointer_v<WF>&& isTable<Pointee<WF>>;

template <class Entry, class V>
Offset<Entry> createEntry(FlatBufferBuilder& fbb, const std::string& key, const V& value) {
    using ValueSlot = SlotType<Entry, 1>;
    const auto keyText = fbb.CreateString(key);
    const auto prepared = prepare<ValueSlot>(fbb, value);
    const flatbuffers::uoffset_t start = fbb.StartTable();
    add<ValueSlot>(fbb, flatbuffers::FieldIndexToOffset(1), value, prepared);
    fbb.AddOffset(flatbuffers::FieldIndexToOffset(0), keyText);
    return Offset<Entry>(fbb.EndTable(start));
}

template <class WF, class N>
auto prepare(FlatBufferBuilder& fbb, const N& value) {
    if constexpr (std::is_arithmetic_v<N>) {
        return Inline{};
    } else if constexpr (std::is_enum_v<N>) {
        return createName(fbb, value).o;
    } else if constexpr (std::is_same_v<N, std::string>) {
        return createText(fbb, value).o;
    } else if constexpr (std::is_array_v<N>) {
        // A fixed name: up to its first zero byte, or whole when it has none.
        const std::size_t length = static_cast<std::size_t>(
            std::find(std::begin(value), std::end(value), '\0') - std::begin(value));
        return fbb.CreateString(value, length).o;
    } else if constexpr (IsOptional<N>::value) {
        using X = typename N::value_type;
        if constexpr (std::is_same_v<X, std::string> || std::is_enum_v<X>) {
            return value ? prepare<WF>(fbb, *value) : flatbuffers::uoffset_t(0);
        } else if constexpr (std::is_arithmetic_v<X>) {
            return packOptional(fbb, value).o;
        } else if constexpr (isSubTable<WF>) {
            return value ? Wire<X>::create(fbb, *value).o : flatbuffers::uoffset_t(0);
        } else {
            using S = Pointee<WF>;
            InlineStruct<S> result{};
            if (value) {
                result.present = structOrNull(*value, result.value) != nullptr;
            }
            return result;
        }
    } else if constexpr (IsVector<N>::value) {
        using X = typename N::value_type;
        if constexpr (std::is_arithmetic_v<X>) {
            return createNumbers(fbb, value).o;
        } else if constexpr (std::is_same_v<X, std::string>) {
            std::vector<Offset<flatbuffers::String>> texts;
            texts.reserve(value.size());
            for (const std::string& text : value) {
                texts.push_back(createText(fbb, text));
            }
            return fbb.CreateVector(texts).o;
        } else if constexpr (isTable<typename Wire<X>::type>) {
            return createTables(fbb, value).o;
        } else {
            return createStructs(fbb, value).o;
        }
    } else if constexpr (IsMap<N>::value) {
        using Entry = typename VectorElement<Pointee<WF>>::type;
        return createEntries<Entry>(fbb, value,
                                    [](FlatBufferBuilder& b, const std::string& key,
                                       const typename N::mapped_type& mapped) {
                                        return createEntry<Entry>(b, key, mapped);
                                    })
            .o;
    } else if constexpr (isSubTable<WF>) {
        return Wire<N>::create(fbb, value).o;
    } else {
        using S = Pointee<WF>;
        InlineStruct<S> result{};
        result.present = structOrNull(value, result.value) != nullptr;
        return result;
    }
}

template <class WF, class N, class P>
void add(FlatBufferBuilder& fbb, flatbuffers::voffset_t slot, const N& value, const P& prepared) {
    if constexpr (std::is_same_v<P, Inline>) {
        static_assert(std::is_arithmetic_v<WF> && sizeof(WF) == sizeof(N) &&
                          std::is_signed_v<WF> == std::is_signed_v<N>,
                      "a number travels in its own width");
        using Scalar = std::conditional_t<std::is_same_v<WF, bool>, std::uint8_t, WF>;
        fbb.AddElement<Scalar>(slot, static_cast<Scalar>(value), Scalar(0));
    } else if constexpr (std::is_same_v<P, flatbuffers::uoffset_t>) {
        fbb.AddOffset(slot, Offset<void>(prepared));
    } else {
        if (prepared.present) {
            fbb.AddStruct(slot, &prepared.value);
        }
    }
}

template <class WF, class N>
void read(WF wire, N& out) {
    if constexpr (std::is_arithmetic_v<N>) {
        static_assert(std::is_arithmetic_v<WF> && sizeof(WF) == sizeof(N),
                      "a number travels in its own width");
        out = static_cast<N>(wire);
    } else if constexpr (std::is_enum_v<N>) {
        out = readName<N>(wire);
    } else if constexpr (std::is_same_v<N, std::string>) {
        out = readText(wire);
    } else if constexpr (std::is_array_v<N>) {
        // Bounded: a name of the array's length or more keeps no terminator.
        std::fill(std::begin(out), std::end(out), '\0');
        if (wire) {
            const std::string_view text = textView(*wire);
            std::copy_n(text.data(), std::min(text.size(), std::size(out)), std::begin(out));
        }
    } else if constexpr (IsOptional<N>::value) {
        using X = typename N::value_type;
        if constexpr (std::is_same_v<X, std::string> || std::is_enum_v<X>) {
            if (!wire) {
                out = boost::none;
            } else if constexpr (std::is_enum_v<X>) {
                out = enums::fromString<X>(textView(*wire));
            } else {
                out = readText(wire);
            }
        } else if constexpr (std::is_arithmetic_v<X>) {
            readOptional(wire, out);
        } else if constexpr (isSubTable<WF>) {
            readOptionalTable(wire, out);
        } else {
            readOptionalStruct(wire, out);
        }
    } else if constexpr (IsVector<N>::value) {
        using X = typename N::value_type;
        if constexpr (std::is_arithmetic_v<X>) {
            readNumbers(wire, out);
        } else if constexpr (std::is_same_v<X, std::string>) {
            out.clear();
            if (!wire) {
                return;
            }
            DecodeBudget::charge(wire->size());
            out.reserve(wire->size());
            for (flatbuffers::uoffset_t i = 0; i < wire->size(); ++i) {
                const flatbuffers::String* text = wire->Get(i);
                if (!text) {
                    throwMissingItem(i);
                }
                out.push_back(readText(text));
            }
        } else if constexpr (isTable<typename Wire<X>::type>) {
            readTables(wire, out);
        } else {
            using S = typename Wire<X>::type;
            out.clear();
            if (!wire) {
                return;
            }
            DecodeBudget::charge(wire->size());
            readStructVector<S>(wire->Data(), wire->size(), out);
        }
    } else if constexpr (IsMap<N>::value) {
        // Every value is read and checked; of two entries with one key the first wins.
        out.clear();
        if (!wire) {
            return;
        }
        DecodeBudget::charge(wire->size());
        for (flatbuffers::uoffset_t i = 0; i < wire->size(); ++i) {
            const auto* entry = wire->Get(i);
            if (!entry) {
                throwMissingItem(i);
            }
            const flatbuffers::String* keyText = entry->template get_field<0>();
            const std::string_view key = keyText ? textView(*keyText) : std::string_view();
            DecodeBudget::charge(key.size());
            // Writers send the keys in order, so the end is the usual place. The value is
            // read in place; a repeated key's value is still read and checked, then dropped.
            const std::size_t before = out.size();
            const auto at = out.emplace_hint(out.end(), std::piecewise_construct,
                                             std::forward_as_tuple(key), std::forward_as_tuple());
            if (out.size() != before) {
                read(entry->template get_field<1>(), at->second);
            } else {
                typename N::mapped_type dropped{};
                read(entry->template get_field<1>(), dropped);
            }
        }
    } else if constexpr (isSubTable<WF>) {
        out = N{};
        if (wire) {
            Wire<N>::unpack(*wire, out);
        }
    } else {
        using S = Pointee<WF>;
        Wire<N>::unpack(wire ? loadStruct<S>(wire) : S(), out);
    }
}

} // namespace qov::comm::reflect

/// The create and unpack of a record whose table follows its field list slot for slot.
#define QOV_WIRE_REFLECTED_TABLE(Native, Table)                                                    \
    ::flatbuffers::Offset<Table> create(::flatbuffers::FlatBufferBuilder& fbb,                     \
                                        const Native& value) {                                     \
        return ::qov::comm::reflect::createTable<Table>(fbb, value);                               \
    }                                                                                              \
    void unpack(const Table& wire, Native& value) {                                                \
        ::qov::comm::reflect::unpackTable(wire, value);                                            \
    }

/// The create and unpack of a record whose struct lays out its field list in order.
#define QOV_WIRE_REFLECTED_STRUCT(Native, Struct)                                                  \
    Struct create(const Native& value) {                                                           \
        return ::qov::comm::reflect::createStruct<Struct>(value);                                  \
    }                                                                                              \
    void unpack(const Struct& wire, Native& value) {                                               \
        ::qov::comm::reflect::unpackStruct(wire, value);                                           \
    }
