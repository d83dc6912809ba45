#pragma once

// The authored scripts, sequences and parameter maps under tests/fixtures, and probes built
// in code for the sequence table tests: a 192-element linear array on v2 hardware and a
// 128-element curved array on v1 hardware.

#include "core/parameter/Map.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <string>

namespace qov::table::test {

/// The compiler may name this file relative to the build folder, so a relative name is
/// looked up from the working folder upwards.
inline std::string fixturePath(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(__FILE__).parent_path() / "fixtures";
    if (folder.is_absolute()) {
        return (folder / name).string();
    }
    // Leading ".." parts only lead out of the build folder; the rest is inside the tree.
    fs::path inTree;
    for (const auto& part : folder) {
        if (!(inTree.empty() && (part == ".." || part == "."))) {
            inTree /= part;
        }
    }
    for (fs::path base = fs::current_path(); !base.empty(); base = base.parent_path()) {
        if (fs::exists(base / inTree / name)) {
            return (base / inTree / name).string();
        }
        if (base == base.root_path()) {
            break;
        }
    }
    return (folder / name).string();
}

/// The fixtures hold no equations, so the decoded record is the script itself.
inline sequence::Script loadScript(const std::string& name) {
    return sequence::parseScriptFile(fixturePath(name)).value;
}

inline sequence::Sequences loadSequences(const std::string& name) {
    return sequence::parseSequences(YAML::LoadFile(fixturePath(name))).value;
}

inline parameter::Map loadParameters(const std::string& name) {
    parameter::Map map;
    for (const auto& entry : YAML::LoadFile(fixturePath(name))) {
        map[entry.first.as<std::string>()] = entry.second.as<std::string>();
    }
    return map;
}

inline Probe v2Probe() {
    Probe p;
    p.geometry = {probe::Type::linear, 192, 200.0, 0.0, 1.0};
    p.capabilities.defaultLineDensity = 128;
    p.capabilities.txChannels = 64;
    p.capabilities.rxChannels = 32;
    p.capabilities.nbeamformers = 8;
    p.capabilities.txClockFreq = 120.0;
    p.capabilities.rxClockFreq = 40.0;
    p.capabilities.hardware = driver::HardwareVersion::v2;
    return p;
}

inline Probe v1Probe() {
    Probe p;
    p.geometry = {probe::Type::curved, 128, 300.0, 45.0, 1.0};
    p.capabilities.defaultLineDensity = 128;
    p.capabilities.txChannels = 64;
    p.capabilities.rxChannels = 64;
    p.capabilities.nbeamformers = 4;
    p.capabilities.txClockFreq = 120.0;
    p.capabilities.rxClockFreq = 40.0;
    p.capabilities.hardware = driver::HardwareVersion::v1;
    return p;
}

} // namespace qov::table::test
