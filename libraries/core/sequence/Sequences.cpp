/*
 * Defines the copy, move and destruction of Sequences, its record codec, and the parser, which
 * hands the YAML node to meta::makeProducer just as parseScript does for a Script.
 */
#include "core/sequence/Sequences.h"

#include "core/meta/Codec.h"

namespace qov::sequence {

Sequences::Sequences(const Sequences& other) = default;
Sequences::Sequences(Sequences&& other) noexcept = default;
Sequences& Sequences::operator=(const Sequences& other) = default;
Sequences& Sequences::operator=(Sequences&& other) noexcept = default;
Sequences::~Sequences() = default;

meta::Producer<Sequences> parseSequences(const YAML::Node& node) {
    return meta::makeProducer<Sequences>(node);
}

} // namespace qov::sequence

QOV_META_INSTANTIATE_RECORD(qov::sequence::Sequences);
