/*
 * Turns YAML into a checked Probe; the text overload only loads the node and hands it to the
 * other.
 */
#include "core/probe/Parse.h"

#include "core/meta/Codec.h"
#include "core/probe/Checks.h"

#include <yaml-cpp/yaml.h>

namespace qov::probe {

Probe parseProbe(const YAML::Node& node) {
    Probe probe;
    meta::decodeRecord(probe, node);
    check(probe);
    return probe;
}

Probe parseProbe(const std::string& text) {
    return parseProbe(YAML::Load(text));
}

} // namespace qov::probe
