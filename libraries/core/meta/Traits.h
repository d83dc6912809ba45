#pragma once

// Kinds of field types the codec and the walkers tell apart.

#include <boost/optional/optional_fwd.hpp>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov::meta {

enum class ContainerKind { none, vector, map, optional };

template <class T>
struct ContainerOf {
    static constexpr bool value = false;
    static constexpr ContainerKind kind = ContainerKind::none;
};
template <class E>
struct ContainerOf<std::vector<E>> {
    static constexpr bool value = true;
    static constexpr ContainerKind kind = ContainerKind::vector;
    using Element = E;
};
template <class E>
struct ContainerOf<std::map<std::string, E>> {
    static constexpr bool value = true;
    static constexpr ContainerKind kind = ContainerKind::map;
    using Element = E;
};
template <class E>
struct ContainerOf<boost::optional<E>> {
    static constexpr bool value = true;
    static constexpr ContainerKind kind = ContainerKind::optional;
    using Element = E;
};

template <class T>
constexpr ContainerKind containerKind = ContainerOf<T>::kind;

/// Vectors, maps by name and optionals: their walkers hand a hook on to their elements.
template <class T>
constexpr bool isContainer = ContainerOf<T>::value;

/// The value type inside any nesting of containers: the type that range checks see.
template <class T, bool = isContainer<T>>
struct LeafOfImpl {
    using Type = T;
};
template <class T>
struct LeafOfImpl<T, true> {
    using Type = typename LeafOfImpl<typename ContainerOf<T>::Element>::Type;
};
template <class T>
using LeafOf = typename LeafOfImpl<T>::Type;

/// Calls f with every leaf value held by a field: the value itself, the engaged value of an
/// optional, every element of a vector or map.
template <class T, class F>
void forEachLeaf(const T& value, F&& f) {
    if constexpr (containerKind<T> == ContainerKind::vector) {
        for (const auto& element : value) {
            forEachLeaf(element, f);
        }
    } else if constexpr (containerKind<T> == ContainerKind::map) {
        for (const auto& entry : value) {
            forEachLeaf(entry.second, f);
        }
    } else if constexpr (containerKind<T> == ContainerKind::optional) {
        if (value) {
            forEachLeaf(*value, f);
        }
    } else {
        f(value);
    }
}

/// A post-set hook: called with the leaf after a value was stored into it.
template <class T>
using Hook = void (*)(LeafOf<T>*);

/// Numbers that can carry limits (flags and texts cannot).
template <class T>
constexpr bool isRangeable = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(qovFields(std::declval<const T*>()))>> : std::true_type {};

/// A record type: one whose fields are declared by a `qovFields` function (see Fields.h).
template <class T>
constexpr bool isRecord = IsRecord<T>::value;

template <class T, class = void>
struct IsNamedEnum : std::false_type {};
template <class T>
struct IsNamedEnum<T, std::void_t<decltype(qovEnumNames(std::declval<T>()))>> : std::true_type {};

/// An enum declared with QOV_ENUM, read and written by its names.
template <class T>
constexpr bool isNamedEnum = IsNamedEnum<T>::value;

} // namespace qov::meta
