#pragma once

// Field declarations of records read and written by the codec. A record stays a plain struct;
// beside it, in the same namespace, one function lists its fields in order:
//
//   struct EnvlogInfo {
//       double dynrange = 0;
//       std::uint8_t decim = 1;
//       boost::optional<std::uint8_t> filter;
//   };
//
//   inline auto qovFields(const EnvlogInfo*) {
//       using namespace qov::meta;
//       return fields(field("dynrange", &EnvlogInfo::dynrange).required().unit(UnitType::dB),
//                     field("decim", &EnvlogInfo::decim).range(1, 128),
//                     field("filter", &EnvlogInfo::filter));
//   }
//
// The order of the list is the key order of the YAML map and the index of each field. A
// field is defaulted unless marked required; its default is its value in a value-initialised
// record. Optionals, vectors and maps are empty when absent. `fields(...).flow()` writes the
// record on one line. Reading and writing are in Codec.h.

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Traits.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qov::meta {

enum class Presence : std::uint8_t { defaulted, required };

struct NoLimit {};

template <class R, class T>
struct Field {
    using Record = R;
    using Type = T;
    using Leaf = LeafOf<T>;
    using Limit = std::conditional_t<isRangeable<Leaf>, Leaf, NoLimit>;

    std::string_view key;
    T R::*member = nullptr;
    boost::optional<UnitType> forcedUnit;
    Presence presence = Presence::defaulted;
    boost::optional<Limit> minimum;
    boost::optional<Limit> maximum;

    /// Absent or null is an error ("Missing node").
    Field required() const {
        Field copy = *this;
        copy.presence = Presence::required;
        return copy;
    }
    /// Numbers are stored in this unit; literals must name a unit of the same kind.
    Field unit(UnitType value) const {
        Field copy = *this;
        copy.forcedUnit = value;
        return copy;
    }
    Field min(Limit value) const {
        static_assert(isRangeable<Leaf>, "only numbers have limits");
        Field copy = *this;
        copy.minimum = value;
        return copy;
    }
    Field max(Limit value) const {
        static_assert(isRangeable<Leaf>, "only numbers have limits");
        Field copy = *this;
        copy.maximum = value;
        return copy;
    }
    Field range(Limit low, Limit high) const { return min(low).max(high); }
};

template <class R, class T>
Field<R, T> field(std::string_view key, T R::*member) {
    Field<R, T> result;
    result.key = key;
    result.member = member;
    return result;
}

/// One field of a FieldList, told apart from the others by its index.
template <std::size_t I, class F>
struct FieldSlot {
    F field;
};

template <class Indices, class... F>
struct FieldListOf;

/// The fields of a record in order. An aggregate of slots rather than a std::tuple: every unit
/// that includes a record header instantiates the list, and a tuple's constrained constructors
/// cost far more to compile than the fields themselves.
template <std::size_t... I, class... F>
struct FieldListOf<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {};

template <class... F>
using FieldList = FieldListOf<std::index_sequence_for<F...>, F...>;

template <std::size_t I, class F>
constexpr const F& slotField(const FieldSlot<I, F>& slot) {
    return slot.field;
}

/// Field I of a list.
template <std::size_t I, class L>
constexpr const auto& fieldIn(const L& list) {
    return slotField<I>(list);
}

/// Calls `fn` with every field of the list, in order, and returns what it returns.
template <class Fn, std::size_t... I, class... F>
constexpr decltype(auto) applyFields(Fn&& fn,
                                     const FieldListOf<std::index_sequence<I...>, F...>& list) {
    return std::forward<Fn>(fn)(static_cast<const FieldSlot<I, F>&>(list).field...);
}

template <class L>
struct FieldListSize;
template <class Indices, class... F>
struct FieldListSize<FieldListOf<Indices, F...>>
    : std::integral_constant<std::size_t, sizeof...(F)> {};

/// The number of fields of a list type.
template <class L>
constexpr std::size_t fieldListSize = FieldListSize<L>::value;

/// The type of field I of a list type.
template <std::size_t I, class L>
using FieldListElement = std::decay_t<decltype(fieldIn<I>(std::declval<const L&>()))>;

template <class R, class... F>
struct RecordFields {
    FieldList<F...> list;
    bool flowStyle = false;

    /// Written on one line between braces.
    RecordFields flow() const {
        RecordFields copy = *this;
        copy.flowStyle = true;
        return copy;
    }
};

template <class F0, class... F>
RecordFields<typename F0::Record, F0, F...> fields(F0 first, F... rest) {
    static_assert((std::is_same_v<typename F0::Record, typename F::Record> && ...),
                  "every field belongs to the same record");
    return {{{std::move(first)}, {std::move(rest)}...}};
}

/// A record without fields.
template <class R>
RecordFields<R> fields() {
    return {};
}

} // namespace qov::meta
