// The script's own codec: its 48 fields. Each section's records are compiled in the source
// beside their header, so this unit and the sections compile in parallel.

#include "core/sequence/Script.h"

#include "core/meta/Codec.h"
#include "core/meta/SaveFile.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace qov::sequence {

Script::Script(const Script& other) = default;
// Moves member by member. The noexcept is a promise: an exception from a section's move would end
// the program through std::terminate.
Script::Script(Script&& other) noexcept = default;
Script& Script::operator=(const Script& other) = default;
Script& Script::operator=(Script&& other) noexcept = default;
Script::~Script() = default;

// Works from the list in qovFields, so a new member of Script takes part only once it is listed
// there.
bool operator==(const Script& a, const Script& b) {
    return meta::equalFields(a, b);
}

bool operator!=(const Script& a, const Script& b) {
    return !(a == b);
}

// The text and file overloads all end here, so they differ only in how the YAML node is loaded.
ScriptProducer parseScript(const YAML::Node& node) {
    return meta::makeProducer<Script>(node);
}

ScriptProducer parseScript(const char* text) {
    // Tested before YAML::Load, which reads the pointer as a C string.
    if (!text) {
        throw std::invalid_argument("parseScript called with a null text");
    }
    return parseScript(YAML::Load(text));
}

ScriptProducer parseScript(const std::string& text) {
    return parseScript(YAML::Load(text));
}

ScriptProducer parseScriptFile(const std::string& path) {
    return parseScript(YAML::LoadFile(path));
}

void encodeScript(const Script& script, YAML::Node& target, const meta::FetchNode* walker) {
    meta::encodeRecord(target, script, walker);
}

void saveScript(const Script& script, const std::string& path) {
    YAML::Node node;
    // The null walker supplies no equation texts; to keep equations, call encodeScript with the
    // producer's tree instead.
    encodeScript(script, node, nullptr);
    meta::saveYaml(path, node);
}

} // namespace qov::sequence

QOV_META_INSTANTIATE_RECORD(qov::sequence::Script);
