#pragma once

// Engaged optionals of numbers and flags, and maps of texts and numbers, as the messages
// that hold them write and read them.

#include "core/wire/common_generated.h"
#include "core/wire/detail/Codec.h"

namespace qov::comm {

// --- Optional numbers and flags --------------------------------------------------------------

template <class T>
struct OptionalTable;
template <>
struct OptionalTable<bool> {
    using type = fb::OptionalBool;
};
template <>
struct OptionalTable<std::uint8_t> {
    using type = fb::OptionalUByte;
};
template <>
struct OptionalTable<std::int32_t> {
    using type = fb::OptionalInt;
};
template <>
struct OptionalTable<std::uint64_t> {
    using type = fb::OptionalULong;
};
template <>
struct OptionalTable<double> {
    using type = fb::OptionalDouble;
};

/// The wrapper table of an engaged optional, or the null offset for an empty one. The
/// value is left out when it is 0 or false, so an engaged zero is a table without fields.
template <class T>
Offset<typename OptionalTable<T>::type> packOptional(FlatBufferBuilder& fbb,
                                                     const boost::optional<T>& value) {
    if (!value) {
        return 0;
    }
    typename OptionalTable<T>::type::Builder table(fbb);
    table.add_value(*value);
    return table.Finish();
}

/// The wrapper's value: its field, or 0 or false when the field is absent.
template <class T>
void unpackOptional(T& slot, const typename OptionalTable<T>::type* table) {
    slot = table->value();
}

/// Engaged from a present wrapper, empty for an absent one.
template <class T>
void readOptional(const typename OptionalTable<T>::type* table, boost::optional<T>& out) {
    if (!table) {
        out = boost::none;
        return;
    }
    out.emplace();
    unpackOptional(*out, table);
}

inline Offset<fb::OptionalBool> packOptionalBool(FlatBufferBuilder& fbb,
                                                 const boost::optional<bool>& value) {
    return packOptional(fbb, value);
}
inline Offset<fb::OptionalUByte> packOptionalUByte(FlatBufferBuilder& fbb,
                                                   const boost::optional<unsigned char>& value) {
    return packOptional(fbb, value);
}
inline Offset<fb::OptionalDouble> packOptionalDouble(FlatBufferBuilder& fbb,
                                                     const boost::optional<double>& value) {
    return packOptional(fbb, value);
}
inline void unpackOptionalBool(bool& slot, const fb::OptionalBool* table) {
    unpackOptional(slot, table);
}
inline void unpackOptionalUByte(unsigned char& slot, const fb::OptionalUByte* table) {
    unpackOptional(slot, table);
}
inline void unpackOptionalDouble(double& slot, const fb::OptionalDouble* table) {
    unpackOptional(slot, table);
}

// --- Maps of texts and of numbers ------------------------------------------------------------

/// The entry vector of a map, or the null offset for an empty map.
Offset<flatbuffers::Vector<Offset<fb::EntryString>>>
createMap(FlatBufferBuilder& fbb, const std::map<std::string, std::string>& map);
Offset<flatbuffers::Vector<Offset<fb::EntryDouble>>>
createMap(FlatBufferBuilder& fbb, const std::map<std::string, double>& map);

/// An absent value reads as the empty text or 0.
void readMap(const flatbuffers::Vector<Offset<fb::EntryString>>* wire,
             std::map<std::string, std::string>& map);
void readMap(const flatbuffers::Vector<Offset<fb::EntryDouble>>* wire,
             std::map<std::string, double>& map);

} // namespace qov::comm
