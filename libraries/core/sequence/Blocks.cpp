/*
 * Moves Blocks between YAML and memory: the text and file overloads only load a node, and the node
 * overload does the conversion for them all.
 */
#include "core/sequence/Blocks.h"

#include "core/meta/Codec.h"
#include "core/meta/SaveFile.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace qov::sequence {

meta::Producer<Blocks> parseBlocks(const YAML::Node& node) {
    return meta::makeProducer<Blocks>(node);
}

meta::Producer<Blocks> parseBlocks(const char* text) {
    // Checked before the YAML library reads the text, since building a string from a null pointer
    // is undefined behaviour.
    if (!text) {
        throw std::invalid_argument("parseBlocks called with a null text");
    }
    return parseBlocks(YAML::Load(text));
}

meta::Producer<Blocks> parseBlocks(const std::string& text) {
    return parseBlocks(YAML::Load(text));
}

meta::Producer<Blocks> loadBlocks(const std::string& path) {
    return parseBlocks(YAML::LoadFile(path));
}

bool encodeBlocks(const Blocks& blocks, YAML::Node& node, const meta::FetchNode* tree) {
    return meta::encodeRecord(node, blocks, tree);
}

void saveBlocks(const Blocks& blocks, const std::string& path) {
    YAML::Node node;
    // No tree is passed, so plain values are encoded, and the node is complete before saveYaml is
    // called.
    encodeBlocks(blocks, node);
    meta::saveYaml(path, node);
}

} // namespace qov::sequence

QOV_META_INSTANTIATE_RECORD(qov::sequence::Block);
QOV_META_INSTANTIATE_RECORD(qov::sequence::Blocks);
