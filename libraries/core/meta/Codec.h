#pragma once

// The record codec of the system: reads YAML into records declared with Fields.h, building the
// walker tree of their equations, and writes records back. Every record, block map, vector and
// optional of the system goes through these templates; record types only declare their fields.
//
// Reading a record: every field in field order (absent or null keys take their presence
// rule), then the key check, so a missing key is reported before an unexpected one. Each
// key level prefixes its errors with "Node '<key>': ". Constants are range-checked when read;
// equations are checked by the field's hook each time they are evaluated.
//
// Writing: fields in field order; defaults, empty containers and empty optionals are left
// out, except that a field holding an equation is always written as its equation text.
//
// Other value types plug in by specialising Codec<T> (Qt types do so in core/metaqt).
// A record that many units read declares its codec compiled once, in a source of its area
// (Extern.h); those units then only link it.
//
// A record declares its fields once (see Fields.h):
//
//   inline auto qovFields(const EnvlogInfo*) {
//       using namespace qov::meta;
//       return fields(field("dynrange", &EnvlogInfo::dynrange).required().unit(UnitType::dB),
//                     field("decim", &EnvlogInfo::decim).range(1, 128));
//   }
//
// and is then read and written with no code of its own:
//
//   auto producer = makeProducer<Script>(YAML::LoadFile(path));  // record + equations
//   Script script = producer.produce(inputs);                   // equations evaluated
//   YAML::Node node;
//   encodeRecord(node, producer.value, producer.tree.get());   // equations kept
//   saveYaml(path, node);                                       // see SaveFile.h

#include "core/meta/Extern.h"
#include "core/meta/Producer.h"
#include "core/meta/Record.h"
#include "core/meta/Scalar.h"
#include "core/meta/Walker.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qov::meta {

/// Reads and writes one value type; the primary template covers records, vectors, maps by
/// name, optionals, quantities, numbers, flags, named enums and texts.
template <class T, class = void>
struct Codec;

template <class T>
void decodeValue(T& value, const YAML::Node& node, const Units& units, NoDeduce<Walker<T>>* walker,
                 Hook<T> hook = nullptr) {
    Codec<T>::decode(value, node, units, walker, hook);
}

/// False when nothing was written (the caller leaves the key out).
template <class T>
bool encodeValue(YAML::Node& node, const T& value, const Units& units, const FetchNode* walker) {
    return Codec<T>::encode(node, value, units, walker);
}

namespace detail {

template <class T>
constexpr bool alwaysFalse = false;

/// What stands for a value that writes nothing where a place must be kept (a vector element
/// or a map entry): an empty sequence for a vector, an empty map for a map, else null. The
/// empty containers are in flow style so that they stay on their key's line ("1: []").
template <class T>
YAML::Node emptyNodeFor() {
    YAML::Node node(YAML::NodeType::Null);
    if constexpr (containerKind<T> == ContainerKind::vector) {
        node = YAML::Node(YAML::NodeType::Sequence);
    } else if constexpr (containerKind<T> == ContainerKind::map) {
        node = YAML::Node(YAML::NodeType::Map);
    }
    if (!node.IsNull()) {
        node.SetStyle(YAML::EmitterStyle::Flow);
    }
    return node;
}

template <class R>
const std::array<std::string_view, fieldCount<R>>& keysOf() {
    static const auto keys = applyFields(
        [](const auto&... field) {
            return std::array<std::string_view, fieldCount<R>>{field.key...};
        },
        fieldsOf<R>().list);
    return keys;
}

/// The index of the field with this key, or fieldCount<R> when there is none.
template <class R>
std::size_t fieldIndex(std::string_view key) {
    constexpr std::size_t count = fieldCount<R>;
    const auto& keys = keysOf<R>();
    if constexpr (count <= 16) {
        for (std::size_t i = 0; i < count; ++i) {
            if (keys[i] == key) {
                return i;
            }
        }
        return count;
    } else {
        static const auto index = [&keys] {
            std::unordered_map<std::string_view, std::size_t> result;
            for (std::size_t i = 0; i < count; ++i) {
                result.emplace(keys[i], i);
            }
            return result;
        }();
        const auto it = index.find(key);
        return it == index.end() ? count : it->second;
    }
}

template <class T>
void clearValue(T& value) {
    if constexpr (containerKind<T> == ContainerKind::optional) {
        value = boost::none;
    } else {
        value.clear();
    }
}

/// Assignment that also copies fixed character arrays.
template <class T>
void assignValue(T& target, const T& source) {
    if constexpr (std::is_array_v<T>) {
        std::copy(std::begin(source), std::end(source), std::begin(target));
    } else {
        target = source;
    }
}

/// A fixed character array takes the text as a bounded copy: shorter texts are padded with
/// zero bytes, longer ones cut; it never holds an equation.
template <std::size_t N>
void readCharArray(char (&value)[N], const YAML::Node& node) {
    const std::string& text = scalarText(node);
    const std::size_t size = std::min(text.size(), N);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), value);
    std::fill(value + size, value + N, '\0');
}

template <std::size_t N>
void writeCharArray(YAML::Node& node, const char (&value)[N]) {
    assignText(node, std::string(value, static_cast<std::size_t>(std::find(value, value + N, '\0') -
                                                                 value)));
}

template <class R, std::size_t I>
void decodeField(R& target, const boost::optional<YAML::Node>& node, Walker<R>* walker) {
    using T = FieldType<R, I>;
    const auto& field = fieldAt<R, I>();
    T& value = target.*(field.member);
    try {
        if (node && !node->IsNull()) {
            Walker<T>* child = walker ? walker->template walkTo<T, I>() : nullptr;
            decodeValue(value, *node, field.forcedUnit, child, fieldHook<R, I>());
        } else if (field.presence == Presence::required) {
            throwMissingNode(field.key);
        } else if constexpr (isContainer<T>) {
            clearValue(value);
        } else {
            assignValue(value, defaultsOf<R>().*(field.member));
        }
    } catch (const std::runtime_error& error) {
        throw nodeError(field.key, error.what());
    }
}

template <class R, std::size_t... I>
void decodeFields(R& target, const std::array<boost::optional<YAML::Node>, sizeof...(I)>& nodes,
                  Walker<R>* walker, std::index_sequence<I...>) {
    // A record without fields uses none of them.
    (void)target;
    (void)nodes;
    (void)walker;
    (decodeField<R, I>(target, nodes[I], walker), ...);
}

template <class R, std::size_t I>
void encodeField(YAML::Node& out, const R& record, const FetchNode* walker) {
    using T = FieldType<R, I>;
    const auto& field = fieldAt<R, I>();
    const T& value = record.*(field.member);
    const FetchNode* child = walker ? walker->childByIndex(I) : nullptr;
    const bool holdsEquation = child && !child->hasNoEquations();
    if (field.presence == Presence::defaulted && !holdsEquation &&
        equalValues(value, defaultsOf<R>().*(field.member))) {
        return;
    }
    YAML::Node node;
    if (encodeValue(node, value, field.forcedUnit, child)) {
        // Keys of a record are unique: appended without the library's linear key search.
        out.force_insert(std::string(field.key), node);
    }
}

template <class R, std::size_t... I>
void encodeFields(YAML::Node& out, const R& record, const FetchNode* walker,
                  std::index_sequence<I...>) {
    (void)out;
    (void)record;
    (void)walker;
    (encodeField<R, I>(out, record, walker), ...);
}

} // namespace detail

/// Reads a record from a YAML map. A null node or a sequence reads as if every key were
/// absent; a scalar fails with the YAML library's subscript error.
template <class R>
void decodeRecord(R& target, const YAML::Node& node, NoDeduce<Walker<R>>* walker) {
    constexpr std::size_t count = fieldCount<R>;
    std::array<boost::optional<YAML::Node>, count> found;
    // The first key that is not a valid tag (or not a text) is reported after the fields.
    boost::optional<YAML::Node> badKey;
    switch (node.Type()) {
    case YAML::NodeType::Map:
        for (const auto& entry : node) {
            const YAML::Node& key = entry.first;
            const std::size_t i = key.IsScalar() ? detail::fieldIndex<R>(key.Scalar()) : count;
            if (i == count) {
                if (!badKey) {
                    badKey = key;
                }
            } else if (!found[i]) {
                // A key written twice is read from its first occurrence.
                found[i] = entry.second;
            }
        }
        break;
    case YAML::NodeType::Sequence:
        // An item of a sequence is no key: the key check fails with the library's error.
        if (node.size() > 0) {
            badKey = node.begin()->first;
        }
        break;
    case YAML::NodeType::Scalar:
        if constexpr (count > 0) {
            (void)node[std::string(detail::keysOf<R>()[0])];
        }
        break;
    default:
        break;
    }
    detail::decodeFields(target, found, walker, std::make_index_sequence<count>());
    if (badKey) {
        throw unexpectedTagError(badKey->as<std::string>(), detail::keysOf<R>());
    }
}

template <class R>
void decodeRecord(R& target, const YAML::Node& node, const Units&, NoDeduce<Walker<R>>* walker) {
    decodeRecord(target, node, walker);
}

/// Writes a record as a YAML map (flow style when the record is declared so, or when every
/// field was left out: "{}" stays on its key's line). Always true.
template <class R>
bool encodeRecord(YAML::Node& out, const R& value, const FetchNode* walker) {
    out = YAML::Node(YAML::NodeType::Map);
    detail::encodeFields(out, value, walker, std::make_index_sequence<fieldCount<R>>());
    if (fieldsOf<R>().flowStyle || out.size() == 0) {
        out.SetStyle(YAML::EmitterStyle::Flow);
    }
    return true;
}

template <class R>
bool encodeRecord(YAML::Node& out, const R& value, const Units&, const FetchNode* walker) {
    return encodeRecord(out, value, walker);
}

/// Reads a YAML sequence; element errors carry no position.
template <class E>
void decodeSequence(std::vector<E>& value, const YAML::Node& node, const Units& units,
                    NoDeduce<Walker<std::vector<E>>>* walker, Hook<E> hook = nullptr) {
    static_assert(!std::is_same_v<E, bool>, "a vector of flags has no addressable elements");
    if (!node.IsSequence()) {
        throw std::runtime_error("Expected sequence (using '-')");
    }
    value.clear();
    value.resize(node.size());
    std::size_t position = 0;
    for (const auto& item : node) {
        Walker<E>* child = walker ? walker->walkTo(position) : nullptr;
        decodeValue(value[position], item, units, child, hook);
        ++position;
    }
}

/// An empty vector writes nothing; elements take their equations from the walker.
template <class E>
bool encodeSequence(YAML::Node& node, const std::vector<E>& value, const Units& units = boost::none,
                    const FetchNode* walker = nullptr) {
    if (value.empty()) {
        return false;
    }
    node = YAML::Node(YAML::NodeType::Sequence);
    for (std::size_t position = 0; position < value.size(); ++position) {
        const FetchNode* child = walker ? walker->childByIndex(position) : nullptr;
        YAML::Node item;
        if (!encodeValue(item, value[position], units, child)) {
            item = detail::emptyNodeFor<E>();
        }
        node.push_back(item);
    }
    return true;
}

/// Reads a map of named entries (a block map when E is a record). Names are held in byte
/// order; a name given twice reads its later entry over a fresh element and replaces the
/// earlier entry's walker. Each entry's errors gain "Node '<name>': ".
template <class E>
void decodeBlockMap(std::map<std::string, E>& value, const YAML::Node& node, const Units& units,
                    NoDeduce<Walker<std::map<std::string, E>>>* walker, Hook<E> hook) {
    if (!node.IsMap()) {
        throw std::runtime_error("Expected map");
    }
    value.clear();
    for (const auto& entry : node) {
        const YAML::Node& key = entry.first;
        try {
            const auto [it, inserted] = value.try_emplace(key.as<std::string>());
            if (!inserted) {
                it->second = E{};
                if (walker) {
                    walker->removeChildrenByKey(it->first);
                }
            }
            Walker<E>* child = walker ? walker->walkTo(it->first) : nullptr;
            decodeValue(it->second, entry.second, units, child, hook);
        } catch (const std::runtime_error& error) {
            throw nodeError(key.Scalar(), error.what());
        }
    }
}

template <class E>
void decodeBlockMap(std::map<std::string, E>& value, const YAML::Node& node,
                    NoDeduce<Walker<std::map<std::string, E>>>* walker = nullptr) {
    decodeBlockMap(value, node, boost::none, walker);
}

/// An empty map becomes an empty YAML map and reports nothing written; entries are written
/// in name order with their walkers found by name.
template <class E>
bool encodeBlockMap(YAML::Node& node, const std::map<std::string, E>& value, const Units& units,
                    const FetchNode* walker) {
    node = YAML::Node(YAML::NodeType::Map);
    for (const auto& [name, element] : value) {
        const FetchNode* child = walker ? walker->childByKey(name) : nullptr;
        YAML::Node item;
        if (!encodeValue(item, element, units, child)) {
            item = detail::emptyNodeFor<E>();
        }
        node.force_insert(name, item);
    }
    return !value.empty();
}

template <class E>
bool encodeBlockMap(YAML::Node& node, const std::map<std::string, E>& value,
                    const FetchNode* walker) {
    return encodeBlockMap(node, value, boost::none, walker);
}

/// Engages the optional with a value-initialised element and reads it through the walker of
/// the optional's value.
template <class E>
void readOptional(boost::optional<E>& value, const YAML::Node& node, const Units& units,
                  NoDeduce<Walker<boost::optional<E>>>* walker, Hook<E> hook = nullptr) {
    value = E{};
    Walker<E>* child = walker ? walker->walkToValue() : nullptr;
    decodeValue(*value, node, units, child, hook);
}

/// An empty optional writes nothing.
template <class E>
bool encodeOptional(YAML::Node& node, const boost::optional<E>& value, const Units& units,
                    const FetchNode* walker) {
    if (!value) {
        return false;
    }
    return encodeValue(node, *value, units, walker ? walker->childByIndex(0) : nullptr);
}

template <class T, class>
struct Codec {
    static void decode(T& value, const YAML::Node& node, const Units& units, Walker<T>* walker,
                       Hook<T> hook) {
        if constexpr (isRecord<T>) {
            (void)units;
            (void)hook;
            decodeRecord(value, node, walker);
        } else if constexpr (containerKind<T> == ContainerKind::vector) {
            decodeSequence(value, node, units, walker, hook);
        } else if constexpr (containerKind<T> == ContainerKind::map) {
            decodeBlockMap(value, node, units, walker, hook);
        } else if constexpr (containerKind<T> == ContainerKind::optional) {
            readOptional(value, node, units, walker, hook);
        } else if constexpr (std::is_same_v<T, Quantity>) {
            (void)units;
            (void)walker;
            (void)hook;
            readQuantity(value, node);
        } else if constexpr (std::is_array_v<T>) {
            static_assert(std::is_same_v<std::remove_extent_t<T>, char>, "only char arrays");
            (void)units;
            (void)walker;
            (void)hook;
            detail::readCharArray(value, node);
        } else if constexpr (std::is_arithmetic_v<T> || isNamedEnum<T> ||
                             std::is_same_v<T, std::string>) {
            if (readScalarOrEquation(value, node, units, walker) && hook) {
                hook(&value);
            }
        } else {
            static_assert(detail::alwaysFalse<T>, "no codec for this type: declare its fields "
                                                  "or include the header of its Codec");
        }
    }

    static bool encode(YAML::Node& node, const T& value, const Units& units,
                       const FetchNode* walker) {
        if constexpr (isRecord<T>) {
            return encodeRecord(node, value, walker);
        } else if constexpr (containerKind<T> == ContainerKind::vector) {
            return encodeSequence(node, value, units, walker);
        } else if constexpr (containerKind<T> == ContainerKind::map) {
            return encodeBlockMap(node, value, units, walker);
        } else if constexpr (containerKind<T> == ContainerKind::optional) {
            return encodeOptional(node, value, units, walker);
        } else if constexpr (std::is_same_v<T, Quantity>) {
            encodeNumber(node, value);
            return true;
        } else if constexpr (std::is_array_v<T>) {
            if (walker && walker->hasEquation()) {
                detail::assignText(node, *walker->equationText());
            } else {
                detail::writeCharArray(node, value);
            }
            return true;
        } else {
            return encodeScalar(node, value, units, walker);
        }
    }
};

template <class T>
bool equalValues(const T& a, const T& b) {
    if constexpr (isRecord<T>) {
        return applyFields(
            [&](const auto&... field) {
                return (equalValues(a.*(field.member), b.*(field.member)) && ...);
            },
            fieldsOf<T>().list);
    } else if constexpr (containerKind<T> == ContainerKind::vector) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return equalValues(x, y); });
    } else if constexpr (containerKind<T> == ContainerKind::map) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.first == y.first && equalValues(x.second, y.second);
        });
    } else if constexpr (containerKind<T> == ContainerKind::optional) {
        return a && b ? equalValues(*a, *b) : !a && !b;
    } else if constexpr (std::is_array_v<T>) {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    } else {
        return a == b;
    }
}

/// Decodes a document into a producer: the record and its pruned tree of equations.
template <class T>
Producer<T> makeProducer(const YAML::Node& node) {
    Producer<T> producer;
    producer.tree = makeRootWalker<T>();
    decodeValue(producer.value, node, boost::none, producer.tree.get());
    producer.tree->prune();
    return producer;
}

// Names under which other parts of the system call the same operations.
template <class R>
void decode(R& target, const YAML::Node& node, NoDeduce<Walker<R>>* walker = nullptr) {
    decodeRecord(target, node, walker);
}
template <class E>
void decodeSection(const YAML::Node& node, std::map<std::string, E>& value,
                   NoDeduce<Walker<std::map<std::string, E>>>* walker = nullptr) {
    decodeBlockMap(value, node, walker);
}
template <class E>
bool encodeSection(YAML::Node& node, const std::map<std::string, E>& value, const Units& units,
                   const FetchNode* walker) {
    return encodeBlockMap(node, value, units, walker);
}
inline void readOptionalDouble(boost::optional<double>& value, const YAML::Node& node,
                               const Units& units, Walker<boost::optional<double>>* walker) {
    readOptional(value, node, units, walker);
}
inline void readOptionalUShort(boost::optional<unsigned short>& value, const YAML::Node& node,
                               const Units& units,
                               Walker<boost::optional<unsigned short>>* walker) {
    readOptional(value, node, units, walker);
}
inline void readOptionalUInt(boost::optional<unsigned int>& value, const YAML::Node& node,
                             const Units& units, Walker<boost::optional<unsigned int>>* walker) {
    readOptional(value, node, units, walker);
}

template <class T>
void StructWalker<T>::decode(T& value, const YAML::Node& node, const Units& units,
                             Walker<T>* walker) {
    decodeValue(value, node, units, walker);
}

template <class T>
bool StructWalker<T>::encode(YAML::Node& node, const T& value, const Units& units,
                             const FetchNode* walker) {
    return encodeValue(node, value, units, walker);
}

} // namespace qov::meta
