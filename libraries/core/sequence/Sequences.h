#pragma once

// The table form of imaging sequences: named transmit and receive settings and named
// sequences of events that refer to them by name.

#include "core/meta/Fields.h"
#include "core/meta/Producer.h"
#include "core/meta/Record.h"
#include "core/sequence/ReceiveInfo.h"
#include "core/sequence/SequenceInfo.h"
#include "core/sequence/TransmitInfo.h"

#include <map>
#include <string>

namespace qov::sequence {

struct Sequences {
    // Copies, moves and destruction walk every section's map: compiled once, in Sequences.cpp.
    Sequences() = default;
    Sequences(const Sequences& other);
    Sequences(Sequences&& other) noexcept;
    Sequences& operator=(const Sequences& other);
    Sequences& operator=(Sequences&& other) noexcept;
    ~Sequences();

    std::map<std::string, TransmitInfo> tx;
    std::map<std::string, ReceiveInfo> rx;
    std::map<std::string, SequenceInfo> seq; ///< by name, the order of compression
};

inline auto qovFields(const Sequences*) {
    using namespace meta;
    using R = Sequences;
    return fields(field("tx", &R::tx), field("rx", &R::rx), field("seq", &R::seq));
}

QOV_RECORD_EQUALITY(Sequences)

/// Reads a table-form sequences document (top keys "tx", "rx" and "seq" only); its
/// equations are evaluated by the producer's `produce`.
meta::Producer<Sequences> parseSequences(const YAML::Node& node);

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::Sequences);
