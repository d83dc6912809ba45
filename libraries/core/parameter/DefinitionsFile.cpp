/*
 * Turns YAML documents into presets and lists and back. The public list functions are thin
 * wrappers that fix the element type of loadList and saveList.
 */
#include "core/parameter/DefinitionsFile.h"

#include "core/meta/Codec.h"
#include "core/meta/SaveFile.h"

#include <yaml-cpp/yaml.h>

namespace qov::parameter {

namespace {

template <class E>
std::vector<E> loadList(const std::string& path) {
    std::vector<E> list;
    // LoadFile throws when the file cannot be opened, so a missing file is an error and not an
    // empty list.
    meta::decodeValue(list, YAML::LoadFile(path), boost::none, nullptr);
    return list;
}

template <class E>
void saveList(const std::vector<E>& list, const std::string& path) {
    YAML::Node node;
    if (!meta::encodeValue(node, list, boost::none, nullptr)) {
        // Gives the file a sequence even when encodeValue returns false.
        node = YAML::Node(YAML::NodeType::Sequence);
    }
    meta::saveYaml(path, node);
}

} // namespace

Definitions parseDefinitions(const YAML::Node& node) {
    Definitions definitions;
    meta::decodeRecord(definitions, node);
    return definitions;
}

std::vector<ContextInfo> loadContextList(const std::string& path) {
    return loadList<ContextInfo>(path);
}
void saveContextList(const std::vector<ContextInfo>& list, const std::string& path) {
    saveList(list, path);
}

std::vector<Info> loadDefinitionList(const std::string& path) {
    return loadList<Info>(path);
}
void saveDefinitionList(const std::vector<Info>& list, const std::string& path) {
    saveList(list, path);
}

void saveParamsMap(const Map& params, const std::string& path) {
    // Typed as a map from the start, so empty params are saved as an empty map and not as null.
    YAML::Node node(YAML::NodeType::Map);
    for (const auto& [name, text] : params) {
        // Appends without searching for an equal key, which operator[] would do for each entry.
        node.force_insert(name, text);
    }
    meta::saveYaml(path, node);
}

} // namespace qov::parameter
