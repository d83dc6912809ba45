#pragma once

// The pattern that every converter follows, written once. For internal use by the
// converters: it brings in flatbuffers and the generated schema code.
//
// A native record T maps to its wire table or struct through Wire<T> (declared with
// QOV_WIRE_TABLE or QOV_WIRE_STRUCT after the record's create and unpack), which is how
// the templates below reach the record's own conversions.

#include "core/enums/Names.h"
#include "core/wire/Builder.h"
#include "core/wire/Convert.h"
#include "core/wire/detail/EnumNames.h"

#include <flatbuffers/flatbuffers.h>

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(FLATBUFFERS_LITTLEENDIAN, "numbers are copied to and from the wire as blocks");

// Declared here so that the alias below holds before any generated header is included.
namespace qov::wire::fb {} // namespace qov::wire::fb

namespace qov::comm {

namespace fb = ::qov::wire::fb;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

template <class T>
struct Wire;

#define QOV_WIRE_TABLE(Native, Table)                                                              \
    template <>                                                                                    \
    struct Wire<Native> {                                                                          \
        using type = Table;                                                                        \
        static ::flatbuffers::Offset<Table> create(::flatbuffers::FlatBufferBuilder& fbb,          \
                                                   const Native& value) {                          \
            return ::qov::comm::create(fbb, value);                                                \
        }                                                                                          \
        static void unpack(const Table& wire, Native& value) { ::qov::comm::unpack(wire, value); } \
    };

#define QOV_WIRE_STRUCT(Native, Struct)                                                            \
    template <>                                                                                    \
    struct Wire<Native> {                                                                          \
        using type = Struct;                                                                       \
        static Struct create(const Native& value) { return ::qov::comm::create(value); }           \
        static void unpack(const Struct& wire, Native& value) {                                    \
            ::qov::comm::unpack(wire, value);                                                      \
        }                                                                                          \
    };

/// The whole-message conversions of a record, compiled where its converter is defined.
#define QOV_WIRE_MESSAGE(Native)                                                                   \
    template std::vector<std::uint8_t> toBytes<Native>(const Native&);                             \
    template void pack<Native>(const Native&, Builder&);                                           \
    template Native fromBytes<Native>(const std::uint8_t*, std::size_t);

template <class W>
constexpr bool isTable = std::is_base_of_v<flatbuffers::Table, W>;

/// The schema's name of a wire type, as the error texts give it.
template <class W>
constexpr const char* wireName() {
    return W::Traits::name;
}

[[noreturn]] void throwCouldNotInterpret(std::size_t size, std::string_view what);
[[noreturn]] void throwMissingItem(std::size_t index);

/// Counts what a read turns into native elements (characters, numbers, entries) against
/// the size of the message, so that data shared inside a crafted message cannot expand
/// into more than the message could honestly hold. Active while fromBytes reads.
class DecodeBudget {
public:
    DecodeBudget(std::size_t size, const char* what);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    static void charge(std::size_t elements);

private:
    std::size_t size;
    std::size_t left;
    const char* what;
    DecodeBudget* outer;
};

/// The bytes of a received message at an address that suits every scalar in it: a
/// sub-packet may start anywhere in its packet, and the verifier checks alignment relative
/// to the message's first byte only.
class AlignedBytes {
public:
    AlignedBytes(const std::uint8_t* data, std::size_t size);
    const std::uint8_t* data() const { return bytes; }

private:
    const std::uint8_t* bytes;
    std::unique_ptr<std::uint64_t[]> copy;
};

/// A struct of a message copied out of the buffer; vector elements need not be aligned.
template <class S>
S loadStruct(const void* at) {
    S value;
    std::memcpy(static_cast<void*>(&value), at, sizeof(S));
    return value;
}

template <class S, std::size_t... I>
bool fieldsZero(const S& value, std::index_sequence<I...>) {
    return (... && (value.template get_field<I>() == decltype(value.template get_field<I>()){}));
}

/// True when every field compares equal to zero (so -0.0 counts as zero and NaN does not).
template <class S>
bool isZero(const S& value) {
    return fieldsZero(value, std::make_index_sequence<S::Traits::fields_number>{});
}

// --- Writing ---------------------------------------------------------------------------------

template <class E>
Offset<flatbuffers::String> createName(FlatBufferBuilder& fbb, E value) {
    return fbb.CreateString(enums::toString(value));
}

inline Offset<flatbuffers::String> createText(FlatBufferBuilder& fbb, const std::string& text) {
    return fbb.CreateString(text);
}

template <class N>
Offset<flatbuffers::Vector<N>> createNumbers(FlatBufferBuilder& fbb, const std::vector<N>& values) {
    return fbb.CreateVector(values.data(), values.size());
}

template <class E>
Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> createNames(FlatBufferBuilder& fbb,
                                                                     const std::vector<E>& values) {
    std::vector<Offset<flatbuffers::String>> names;
    names.reserve(values.size());
    for (const E value : values) {
        names.push_back(createName(fbb, value));
    }
    return fbb.CreateVector(names);
}

template <class T>
auto createTables(FlatBufferBuilder& fbb, const std::vector<T>& records) {
    using W = typename Wire<T>::type;
    std::vector<Offset<W>> offsets;
    offsets.reserve(records.size());
    for (const T& record : records) {
        offsets.push_back(Wire<T>::create(fbb, record));
    }
    return fbb.CreateVector(offsets);
}

template <class T>
auto createStructs(FlatBufferBuilder& fbb, const std::vector<T>& records) {
    using S = typename Wire<T>::type;
    S* out = nullptr;
    const auto offset = fbb.CreateUninitializedVectorOfStructs(records.size(), &out);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const S value = Wire<T>::create(records[i]);
        std::memcpy(static_cast<void*>(out + i), &value, sizeof(S));
    }
    return offset;
}

/// The struct to store inline, or null when the record is all zero and stays out.
template <class T, class S = typename Wire<T>::type>
const S* structOrNull(const T& record, S& storage) {
    storage = Wire<T>::create(record);
    return isZero(storage) ? nullptr : &storage;
}

/// Entries of a string-keyed map in key order, or no vector at all for an empty map.
template <class Entry, class V, class MakeEntry>
Offset<flatbuffers::Vector<Offset<Entry>>>
createEntries(FlatBufferBuilder& fbb, const std::map<std::string, V>& map, MakeEntry makeEntry) {
    if (map.empty()) {
        return 0;
    }
    std::vector<Offset<Entry>> entries;
    entries.reserve(map.size());
    for (const auto& [key, value] : map) {
        entries.push_back(makeEntry(fbb, key, value));
    }
    return fbb.CreateVector(entries);
}

// --- Reading ---------------------------------------------------------------------------------

/// The text up to its first zero byte; the stored length only bounds the search.
inline std::string_view textView(const flatbuffers::String& text) {
    const char* start = text.c_str();
    const void* zero = std::memchr(start, 0, text.size());
    return {start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start)
                        : std::size_t(text.size())};
}

/// Empty when absent.
inline std::string readText(const flatbuffers::String* text) {
    if (!text) {
        return {};
    }
    const std::string_view view = textView(*text);
    DecodeBudget::charge(view.size());
    return std::string(view);
}

template <class E>
E readName(const flatbuffers::String* text) {
    if (!text) {
        throw std::runtime_error(std::string("Cannot reset type ") + EnumName<E>::value +
                                 " to default");
    }
    return enums::fromString<E>(textView(*text));
}

/// Assigned as one block; an absent vector empties the native one and releases its storage.
template <class N, class W>
void readNumbers(const flatbuffers::Vector<W>* wire, std::vector<N>& out) {
    static_assert(std::is_arithmetic_v<N> && sizeof(N) == sizeof(W));
    if (!wire) {
        std::vector<N>().swap(out);
        return;
    }
    DecodeBudget::charge(wire->size());
    out.resize(wire->size());
    if (!out.empty()) {
        std::memcpy(out.data(), wire->Data(), out.size() * sizeof(N));
    }
}

template <class E>
void readNames(const flatbuffers::Vector<Offset<flatbuffers::String>>* wire, std::vector<E>& out) {
    out.clear();
    if (!wire) {
        return;
    }
    DecodeBudget::charge(wire->size());
    out.reserve(wire->size());
    for (flatbuffers::uoffset_t i = 0; i < wire->size(); ++i) {
        const flatbuffers::String* name = wire->Get(i);
        if (!name) {
            throwMissingItem(i);
        }
        out.push_back(enums::fromString<E>(textView(*name)));
    }
}

/// One default record per element, each read in order.
template <class T, class W>
void readTables(const flatbuffers::Vector<Offset<W>>* wire, std::vector<T>& out) {
    out.clear();
    if (!wire) {
        return;
    }
    DecodeBudget::charge(wire->size());
    out.resize(wire->size());
    for (flatbuffers::uoffset_t i = 0; i < wire->size(); ++i) {
        const W* item = wire->Get(i);
        if (!item) {
            throwMissingItem(i);
        }
        Wire<T>::unpack(*item, out[i]);
    }
}

template <class T, class S>
void readStructs(const flatbuffers::Vector<const S*>* wire, std::vector<T>& out) {
    out.clear();
    if (!wire) {
        return;
    }
    DecodeBudget::charge(wire->size());
    out.resize(wire->size());
    const std::uint8_t* at = wire->Data();
    for (std::size_t i = 0; i < out.size(); ++i, at += sizeof(S)) {
        Wire<T>::unpack(loadStruct<S>(at), out[i]);
    }
}

/// Cleared, then filled in vector order; of two entries with the same key the first wins.
template <class Entry, class V, class ReadValue>
void readEntries(const flatbuffers::Vector<Offset<Entry>>* wire, std::map<std::string, V>& out,
                 ReadValue readValue) {
    out.clear();
    if (!wire) {
        return;
    }
    DecodeBudget::charge(wire->size());
    for (flatbuffers::uoffset_t i = 0; i < wire->size(); ++i) {
        const Entry* entry = wire->Get(i);
        if (!entry) {
            throwMissingItem(i);
        }
        const auto [at, inserted] = out.try_emplace(readText(entry->key()));
        if (inserted) {
            readValue(*entry, at->second);
        }
    }
}

/// An optional sub-table: engaged with a default record that the table is read into.
template <class T, class W>
void readOptionalTable(const W* wire, boost::optional<T>& out) {
    if (!wire) {
        out = boost::none;
        return;
    }
    out.emplace();
    Wire<T>::unpack(*wire, *out);
}

/// An optional inline struct: engaged with the copied struct.
template <class T, class S>
void readOptionalStruct(const S* wire, boost::optional<T>& out) {
    if (!wire) {
        out = boost::none;
        return;
    }
    out.emplace();
    Wire<T>::unpack(loadStruct<S>(wire), *out);
}

// --- Whole messages --------------------------------------------------------------------------

/// Leaves the builder cleared when packing fails half-way, so that no partial message can
/// be sent from it.
class ClearOnFailure {
public:
    explicit ClearOnFailure(FlatBufferBuilder& fbb) : fbb(fbb) {}
    ~ClearOnFailure() {
        if (!done) {
            fbb.Clear();
        }
    }
    void succeeded() { done = true; }

private:
    FlatBufferBuilder& fbb;
    bool done = false;
};

template <class T>
std::vector<std::uint8_t> toBytes(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        const std::string& name = enums::toString(value);
        return std::vector<std::uint8_t>(name.begin(), name.end());
    } else {
        using W = typename Wire<T>::type;
        if constexpr (isTable<W>) {
            FlatBufferBuilder fbb(1024, nullptr, false, 8);
            fbb.Finish(Wire<T>::create(fbb, value));
            const std::uint8_t* bytes = fbb.GetBufferPointer();
            return std::vector<std::uint8_t>(bytes, bytes + fbb.GetSize());
        } else {
            const W wire = Wire<T>::create(value);
            if (isZero(wire)) {
                return {};
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wire);
            return std::vector<std::uint8_t>(bytes, bytes + sizeof(W));
        }
    }
}

template <class T>
void pack(const T& value, Builder& builder) {
    FlatBufferBuilder& fbb = builder.get();
    fbb.Clear();
    if constexpr (std::is_enum_v<T>) {
        const std::string& name = enums::toString(value);
        copyIntoBuilder(name.data(), name.size(), builder);
    } else if constexpr (std::is_same_v<T, std::string>) {
        copyIntoBuilder(value.data(), value.size(), builder);
    } else {
        using W = typename Wire<T>::type;
        if constexpr (isTable<W>) {
            ClearOnFailure guard(fbb);
            fbb.Finish(Wire<T>::create(fbb, value));
            guard.succeeded();
        } else {
            const W wire = Wire<T>::create(value);
            const bool zero = isZero(wire);
            fbb.PushFlatBuffer(zero ? nullptr : reinterpret_cast<const std::uint8_t*>(&wire),
                               zero ? 0 : sizeof(W));
        }
    }
}

template <class T>
T fromBytes(const std::uint8_t* data, std::size_t size) {
    if constexpr (std::is_enum_v<T>) {
        if (!data || size == 0) {
            throwCouldNotInterpret(size, EnumName<T>::value);
        }
        return enums::fromString<T>(std::string_view(reinterpret_cast<const char*>(data), size));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (size == 0) {
            return {};
        }
        if (!data) {
            throwCouldNotInterpret(size, "string (null pointer)");
        }
        return std::string(reinterpret_cast<const char*>(data), size);
    } else {
        using W = typename Wire<T>::type;
        T record{};
        if constexpr (isTable<W>) {
            if (!data || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
                throwCouldNotInterpret(size, wireName<W>());
            }
            const AlignedBytes bytes(data, size);
            flatbuffers::Verifier verifier(bytes.data(), size, 64, 1000000, true);
            if (!verifier.VerifyBuffer<W>(nullptr)) {
                throwCouldNotInterpret(size, wireName<W>());
            }
            const DecodeBudget budget(size, wireName<W>());
            Wire<T>::unpack(*flatbuffers::GetRoot<W>(bytes.data()), record);
        } else {
            if (size == 0) {
                Wire<T>::unpack(W(), record);
            } else if (data && size == sizeof(W)) {
                Wire<T>::unpack(loadStruct<W>(data), record);
            } else {
                throwCouldNotInterpret(size, wireName<W>());
            }
        }
        return record;
    }
}

} // namespace qov::comm
