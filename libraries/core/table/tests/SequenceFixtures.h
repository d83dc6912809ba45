#pragma once

// The authored scripts, sequences and parameter maps under tests/fixtures, and two probes
// built in code whose numbers make hand-derived table words easy: a 192-element linear
// array on v2 hardware and a 128-element curved array on v1 hardware.

#include "core/table/tests/ProbeFixtures.h"

#include "core/parameter/Map.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/table/Sequence.h"

#include <yaml-cpp/yaml.h>

#include <map>
#include <string>

namespace qov::test {}

namespace qov::table::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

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

/// The arguments of one sequence table build. The defaults make a valid build on the v2
/// probe: sequence "a" of one event at the array centre, transmit "t" (5 MHz, "+-"), receive
/// "r", curves "a", "g" and "d" at index 0.
struct SequenceInputs {
    Probe probe = v2Probe();
    sequence::ImagingSection imaging{{"a", "chain", true}};
    sequence::Sequences sequences = defaultSequences();
    sequence::LateralGainSection lgc;
    sequence::TgcMaxSection tgcmax;
    CurveIndices apodization{{"a", 0}};
    CurveIndices tgc{{"g", 0}};
    CurveIndices dtgc{{"d", 0}};
    double vsound = 1540.0;

    static sequence::EventInfo event(double el) {
        sequence::EventInfo e;
        e.el = el;
        e.tx = "t";
        e.rx = {{0.0, 0.0, "r"}};
        e.tgc = "g";
        return e;
    }

    static sequence::Sequences defaultSequences() {
        sequence::Sequences s;
        s.tx["t"] = {"+-", 40.0, 5.0, 2.0, "all", 64};
        s.rx["r"] = {6.0,         3.0,         40.0, 1.5,
                     "all",       "a",         "d",  sequence::FocusType::dynamic,
                     boost::none, boost::none, 1.0};
        sequence::SequenceInfo& a = s.seq["a"];
        a.start = 0.0;
        a.end = 4.0;
        a.decim = 2;
        a.output = sequence::OutputType::iq;
        a.events = {event(95.5)};
        a.events[0].sync = true;
        return s;
    }

    sequence::SequenceInfo& seq(const std::string& name = "a") { return sequences.seq[name]; }

    std::map<std::string, SequenceOutput> build(Sequence& table) const {
        return table.build(imaging, sequences.seq, sequences.tx, sequences.rx, lgc, tgcmax,
                           apodization, vsound, tgc, dtgc, probe);
    }
};

} // namespace qov::table::test
