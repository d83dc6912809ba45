#pragma once

// The byte form of a processing step's parameters, taken from the record's field list so
// that no second description of a record has to be kept in step with it. Fields follow one
// another in declaration order at their natural alignment (1-byte flags and uint8, 2-byte
// int16, 4-byte uint32 and enumerations, 8-byte doubles); an optional is a presence byte
// followed by its value at the value's alignment; padding stays zero. An embedded image
// description takes a fixed slot that holds its fixed part (size, type, compression, rates),
// never its lines.

#include "core/image/ImageInfo.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qov::table {

namespace layout {

/// Bytes that an embedded image description occupies.
constexpr std::size_t imageInfoSlot = 456;

constexpr std::size_t alignUp(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

template <class T>
struct Traits;

template <class T>
constexpr bool isScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class R>
std::size_t recordAlignment();
template <class R>
std::size_t recordSize();

template <class T>
std::size_t alignmentOf() {
    if constexpr (isScalar<T>) {
        return sizeof(T);
    } else if constexpr (std::is_array_v<T>) {
        return alignmentOf<std::remove_extent_t<T>>();
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        return alignmentOf<typename meta::ContainerOf<T>::Element>();
    } else if constexpr (std::is_same_v<T, ImageInfo>) {
        return 8;
    } else {
        return recordAlignment<T>();
    }
}

template <class T>
std::size_t sizeOf() {
    if constexpr (isScalar<T>) {
        return sizeof(T);
    } else if constexpr (std::is_array_v<T>) {
        return std::extent_v<T> * sizeOf<std::remove_extent_t<T>>();
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        using V = typename meta::ContainerOf<T>::Element;
        return alignUp(1, alignmentOf<V>()) + sizeOf<V>();
    } else if constexpr (std::is_same_v<T, ImageInfo>) {
        return imageInfoSlot;
    } else {
        return recordSize<T>();
    }
}

/// Calls f(offset, field) for every field of R, offsets from the record's start.
template <class R, class F>
void forEachField(F&& f) {
    std::size_t offset = 0;
    meta::applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& fld) {
                    using T = typename std::decay_t<decltype(fld)>::Type;
                    offset = alignUp(offset, alignmentOf<T>());
                    f(offset, fld);
                    offset += sizeOf<T>();
                }(field),
                ...);
        },
        meta::fieldsOf<R>().list);
}

template <class R>
std::size_t recordAlignment() {
    std::size_t alignment = 1;
    meta::applyFields(
        [&](const auto&... field) {
            ((alignment =
                  std::max(alignment, alignmentOf<typename std::decay_t<decltype(field)>::Type>())),
             ...);
        },
        meta::fieldsOf<R>().list);
    return alignment;
}

template <class R>
std::size_t recordSize() {
    std::size_t end = 0;
    forEachField<R>([&end](std::size_t offset, const auto& field) {
        end = offset + sizeOf<typename std::decay_t<decltype(field)>::Type>();
    });
    return alignUp(end, recordAlignment<R>());
}

template <class T>
void put(std::uint8_t* out, const T& value);

inline void putImageInfo(std::uint8_t* out, const ImageInfo& info) {
    put(out + 0, info.size.samplesPerLine);
    put(out + 4, info.size.numberOfLines);
    put(out + 8, info.size.sampleSize);
    put(out + 12, info.type);
    put(out + 16, info.compression);
    put(out + 24, info.samplingRate);
    put(out + 32, info.delaySamples);
    put(out + 40, info.vsound);
}

template <class R>
void putRecord(std::uint8_t* out, const R& record) {
    forEachField<R>(
        [&](std::size_t offset, const auto& field) { put(out + offset, record.*(field.member)); });
}

/// Host byte order, which the scanner shares (little-endian).
template <class T>
void put(std::uint8_t* out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        *out = value ? 1 : 0;
    } else if constexpr (isScalar<T>) {
        std::memcpy(out, &value, sizeof(T));
    } else if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        for (std::size_t i = 0; i < std::extent_v<T>; ++i) {
            put(out + i * sizeOf<E>(), value[i]);
        }
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        using V = typename meta::ContainerOf<T>::Element;
        if (value) {
            *out = 1;
            put(out + alignUp(1, alignmentOf<V>()), *value);
        }
    } else if constexpr (std::is_same_v<T, ImageInfo>) {
        putImageInfo(out, value);
    } else {
        putRecord(out, value);
    }
}

} // namespace layout

/// Bytes that the layout of R spans, padding to its alignment included.
template <class R>
std::size_t layoutSize() {
    return layout::recordSize<R>();
}

/// Offsets of R's fields in its layout, in field order.
template <class R>
std::vector<std::size_t> layoutOffsets() {
    std::vector<std::size_t> offsets;
    layout::forEachField<R>(
        [&offsets](std::size_t offset, const auto&) { offsets.push_back(offset); });
    return offsets;
}

/// Writes `record` at `out`, which must hold layoutSize<R>() zero bytes.
template <class R>
void writeLayout(std::uint8_t* out, const R& record) {
    layout::putRecord(out, record);
}

} // namespace qov::table
