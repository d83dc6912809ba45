#pragma once

// The codec's entry points of a record without their definitions (Codec.h), so that the
// record's header can declare them compiled elsewhere and every unit that reads, writes or
// compares the record only links them:
//
//   QOV_META_EXTERN_RECORD(qov::sequence::NeedleInfo)       // the header, at global scope
//   QOV_META_INSTANTIATE_RECORD(qov::sequence::NeedleInfo)  // one source, after Codec.h
//
// and likewise QOV_META_EXTERN_SECTION / QOV_META_INSTANTIATE_SECTION for a map of named
// entries (std::map<std::string, E>) that several units read.
//
// A record nested in a declared one needs no declaration of its own unless other units read
// it too.

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Traits.h"

#include <boost/optional/optional_fwd.hpp>

#include <map>
#include <string>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {

class FetchNode;
template <class T>
class Walker;

/// The unit that a field forces on its numbers, if any.
using Units = boost::optional<UnitType>;

/// Keeps a parameter out of template argument deduction, so that `nullptr` may be passed for
/// a walker.
template <class T>
struct NoDeduceImpl {
    using Type = T;
};
template <class T>
using NoDeduce = typename NoDeduceImpl<T>::Type;

/// Reads a record from a YAML map (defined in Codec.h).
template <class R>
void decodeRecord(R& target, const YAML::Node& node, NoDeduce<Walker<R>>* walker = nullptr);

/// Writes a record as a YAML map (defined in Codec.h).
template <class R>
bool encodeRecord(YAML::Node& out, const R& value, const FetchNode* walker);

/// Reads and writes a map of named entries, such as a section of blocks (defined in Codec.h).
template <class E>
void decodeBlockMap(std::map<std::string, E>& value, const YAML::Node& node, const Units& units,
                    NoDeduce<Walker<std::map<std::string, E>>>* walker, Hook<E> hook = nullptr);
template <class E>
bool encodeBlockMap(YAML::Node& node, const std::map<std::string, E>& value, const Units& units,
                    const FetchNode* walker);

/// Field-by-field equality, used to leave defaults out when writing (defined in Codec.h).
template <class T>
bool equalValues(const T& a, const T& b);

} // namespace qov::meta

#define QOV_META_RECORD_INSTANCES(prefix, R)                                                       \
    prefix void ::qov::meta::decodeRecord<R>(R&, const ::YAML::Node&, ::qov::meta::Walker<R>*);    \
    prefix bool ::qov::meta::encodeRecord<R>(::YAML::Node&, const R&,                              \
                                             const ::qov::meta::FetchNode*);                       \
    prefix bool ::qov::meta::equalValues<R>(const R&, const R&)

#define QOV_META_SECTION_INSTANCES(prefix, E)                                                      \
    prefix void ::qov::meta::decodeBlockMap<E>(                                                    \
        std::map<std::string, E>&, const ::YAML::Node&, const ::qov::meta::Units&,                 \
        ::qov::meta::Walker<std::map<std::string, E>>*, ::qov::meta::Hook<E>);                     \
    prefix bool ::qov::meta::encodeBlockMap<E>(::YAML::Node&, const std::map<std::string, E>&,     \
                                               const ::qov::meta::Units&,                          \
                                               const ::qov::meta::FetchNode*);                     \
    prefix bool ::qov::meta::equalValues<std::map<std::string, E>>(                                \
        const std::map<std::string, E>&, const std::map<std::string, E>&)

/// Declares the record's reading, writing and comparison compiled in one source.
#define QOV_META_EXTERN_RECORD(R) QOV_META_RECORD_INSTANCES(extern template, R)

/// Compiles them; the source includes Codec.h and the record's header.
#define QOV_META_INSTANTIATE_RECORD(R) QOV_META_RECORD_INSTANCES(template, R)

/// The same for a map of named entries of E (a section of blocks).
#define QOV_META_EXTERN_SECTION(E) QOV_META_SECTION_INSTANCES(extern template, E)
#define QOV_META_INSTANTIATE_SECTION(E) QOV_META_SECTION_INSTANCES(template, E)
