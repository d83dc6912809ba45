#pragma once

// The authored scripts, sequences and parameter maps under tests/fixtures, and two probes
// built in code whose numbers make hand-derived table words easy: a 192-element linear
// array on v2 hardware and a 128-element curved array on v1 hardware.

#include "ProbeFixtures.h"

#include "core/parameter/Map.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::table::test {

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
