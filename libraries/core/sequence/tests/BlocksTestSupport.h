#pragma once

// Blocks documents in tests: a frame built from its required keys with changes, parse errors
// and the written text of a record.

#include "core/meta/Codec.h"
#include "core/sequence/Blocks.h"
#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <yaml-cpp/yaml.h>

#include <string>
#include <utility>
#include <vector>

namespace qov::test {}

namespace qov::sequence::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

using qov::test::errorOf;

/// A key and its YAML value text; a null value removes the key.
using KeyChange = std::pair<std::string, const char*>;

/// The twelve required keys of a frame.
inline std::vector<KeyChange> requiredFrameKeys() {
    return {{"start", "1 cm"},      {"end", "10 cm"},
            {"lines", "128"},       {"decim", "2"},
            {"decimLPFID", "0"},    {"output", "IQ"},
            {"tgc", "b"},           {"start element", "0"},
            {"end element", "127"}, {"start angle", "-45 degrees"},
            {"end angle", "45°"},   {"acoustic mode", "b"}};
}

/// The keys with each change applied in place, or appended when the key is new.
inline std::vector<KeyChange> changedKeys(std::vector<KeyChange> keys,
                                          const std::vector<KeyChange>& changes) {
    for (const auto& change : changes) {
        bool found = false;
        for (auto it = keys.begin(); it != keys.end() && !found; ++it) {
            if (it->first == change.first) {
                it->second = change.second;
                found = true;
            }
        }
        if (!found) {
            keys.push_back(change);
        }
    }
    return keys;
}

/// The required frame keys with the changes, one per line.
inline std::string frameKeys(const std::vector<KeyChange>& changes, const std::string& indent) {
    std::string text;
    for (const auto& [key, value] : changedKeys(requiredFrameKeys(), changes)) {
        if (value) {
            text += indent + key + ": " + value + "\n";
        }
    }
    return text;
}

/// The keys with the changes as a flow map.
inline std::string flowKeys(const std::vector<KeyChange>& keys,
                            const std::vector<KeyChange>& changes) {
    std::string text;
    for (const auto& [key, value] : changedKeys(keys, changes)) {
        if (value) {
            text += (text.empty() ? "{" : ", ") + key + ": " + value;
        }
    }
    return text + "}";
}

/// A document with the single frame "f".
inline std::string frameDocument(const std::vector<KeyChange>& changes = {}) {
    return "frames:\n  f:\n" + frameKeys(changes, "    ");
}

inline std::string blocksParseError(const std::string& text) {
    return errorOf([&text] { parseBlocks(text); });
}

/// The error of the frame document, "" when it reads; the frame's prefixes are dropped.
inline std::string frameError(const std::vector<KeyChange>& changes) {
    const std::string prefix = "Node 'frames': Node 'f': ";
    std::string error = blocksParseError(frameDocument(changes));
    if (error == "no error") {
        return "";
    }
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

inline FrameInfo parseFrame(const std::vector<KeyChange>& changes = {}) {
    return parseBlocks(frameDocument(changes)).value.frames.at("f");
}

/// The message of the error that evaluating the producer raises, "" when it evaluates.
inline std::string produceErrorOf(const meta::Producer<Blocks>& producer,
                                  const meta::Inputs& inputs) {
    const std::string error = errorOf([&] { producer.produce(inputs); });
    return error == "no error" ? "" : error;
}

/// The document as the YAML emitter writes it, with the tree's equations when given.
inline std::string writtenText(const Blocks& blocks, const meta::FetchNode* tree = nullptr) {
    YAML::Node node;
    encodeBlocks(blocks, node, tree);
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

} // namespace qov::sequence::test
