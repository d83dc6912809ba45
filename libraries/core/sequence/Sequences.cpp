#include "core/sequence/Sequences.h"

#include "core/meta/Codec.h"

namespace qov::sequence {

meta::Producer<Sequences> parseSequences(const YAML::Node& node) {
    return meta::makeProducer<Sequences>(node);
}

} // namespace qov::sequence

QOV_META_INSTANTIATE_RECORD(qov::sequence::Sequences);
