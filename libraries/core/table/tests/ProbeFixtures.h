#pragma once

// The authored probe definitions of tests/fixtures, read through the probe codec:
// "probe-v1-linear.yml", "probe-v1-curved.yml" and "probe-v2-192.yml".

#include "core/meta/Codec.h"
#include "core/probe/Probe.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::test {}

namespace qov::table::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

inline std::string fixturePath(const std::string& name) {
    return std::string(QOV_TABLE_FIXTURES) + "/" + name;
}

inline Probe loadProbe(const std::string& name) {
    Probe probe;
    meta::decode(probe, YAML::LoadFile(fixturePath(name)));
    return probe;
}

inline Probe v1Linear() {
    return loadProbe("probe-v1-linear.yml");
}
inline Probe v1Curved() {
    return loadProbe("probe-v1-curved.yml");
}
inline Probe v2Curved192() {
    return loadProbe("probe-v2-192.yml");
}

} // namespace qov::table::test
