/*
 * Combines YAML documents into one tree. The list functions differ only in the loader they hand to
 * parseAndMerge, which takes the first document as the result and passes each later one to
 * mergeYaml. From there mergeEntry decides key by key whether a value is put in, extends what is
 * there, or is refused.
 */
#include "core/util/YamlMerge.h"

#include <yaml-cpp/yaml.h>

#include <array>
#include <iterator>
#include <stdexcept>

namespace qov {

namespace {

/// Node kinds by YAML::NodeType::value, as messages name them.
constexpr std::array<const char*, 5> kindNames{"Undefined", "Null", "Scalar", "Sequence", "Map"};

void mergeEntry(YAML::Node& target, const std::string& key, const YAML::Node& value) {
    // A missing key gives an undefined node tied to the map, and assigning to it is what adds the
    // key. Nodes are handles, so changes made through existing reach target.
    YAML::Node existing = target[key];
    if (!existing.IsDefined() || existing.IsNull()) {
        existing = value;
        return;
    }
    // A null value gets no exception here: it is refused by a map, a sequence and a scalar alike.
    switch (existing.Type()) {
    case YAML::NodeType::Map:
        if (!value.IsMap()) {
            throw std::runtime_error("Cannot merge YAML non-map node '" + key + "' onto map node");
        }
        // One level down only: maps below it are never merged.
        for (const auto& entry : value) {
            // A sequence or map used as a key cannot become text, so as throws
            // YAML::BadConversion.
            const auto subkey = entry.first.as<std::string>();
            YAML::Node slot = existing[subkey];
            if (slot.IsDefined() && !slot.IsNull()) {
                throw std::runtime_error("Cannot merge YAML node '" + subkey +
                                         "' onto existing node at '" + key + "'");
            }
            slot = entry.second;
        }
        return;
    case YAML::NodeType::Sequence:
        if (!value.IsSequence()) {
            throw std::runtime_error("Cannot merge YAML non-sequence node '" + key +
                                     "' onto sequence node");
        }
        for (const auto& element : value) {
            existing.push_back(element);
        }
        return;
    default:
        // Undefined and null nodes returned earlier, and maps and sequences have their own cases,
        // so a scalar is what arrives here.
        throw std::runtime_error(std::string("Cannot merge YAML onto ") +
                                 kindNames.at(existing.Type()) + " node '" + key + "'");
    }
}

// load turns one list entry into a node. With a single entry the loop body never runs, so the map
// check in mergeYaml is not applied to it.
template <class List, class Load>
YAML::Node parseAndMerge(const List& entries, Load load) {
    if (entries.empty()) {
        throw std::runtime_error("Cannot parse and merge YAML from empty list");
    }
    YAML::Node result = load(entries.front());
    // Each document is loaded just before its merge, so a broken later text fails after the
    // earlier ones were merged.
    for (auto entry = std::next(entries.begin()); entry != entries.end(); ++entry) {
        mergeYaml(result, load(*entry));
    }
    return result;
}

} // namespace

void mergeYaml(YAML::Node& target, const YAML::Node& source) {
    // Both asked first: an invalid node of either side throws yaml-cpp's invalid-node error.
    const bool targetIsMap = target.IsMap();
    const bool sourceIsMap = source.IsMap();
    if (!targetIsMap || !sourceIsMap) {
        throw std::runtime_error("Cannot merge YAML as not all files are maps");
    }
    // Attaching a copy keeps later merges (sequence appends) from reaching into the source,
    // and makes merging a node into itself safe.
    const YAML::Node copy = YAML::Clone(source);
    for (const auto& entry : copy) {
        mergeEntry(target, entry.first.as<std::string>(), entry.second);
    }
}

YAML::Node parseAndMergeYaml(const std::vector<std::string>& texts) {
    return parseAndMerge(texts, [](const std::string& text) { return YAML::Load(text); });
}

YAML::Node parseAndMergeYaml(const std::vector<const char*>& texts) {
    return parseAndMerge(texts, [](const char* text) { return YAML::Load(text); });
}

YAML::Node loadAndMergeYamlFiles(const std::vector<std::string>& paths) {
    return parseAndMerge(paths, [](const std::string& path) { return YAML::LoadFile(path); });
}

YAML::Node mergeYamlTexts(const std::vector<std::string>& texts) {
    return parseAndMergeYaml(texts);
}

YAML::Node mergeYamlFiles(const std::vector<std::string>& paths) {
    return loadAndMergeYamlFiles(paths);
}

} // namespace qov
