#pragma once

// The demo bundle: what programs the simulated scanner of the demo (a curved probe, its
// script, sequences, user controls and parameters), read from a folder of YAML files.

#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/wire/StreamList.h"

#include <memory>
#include <string>

namespace qov::phantom {

struct Bundle {
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const UserControlsCalc> userControls;
    std::shared_ptr<const sequence::Script> script;
    std::shared_ptr<const sequence::Sequences> sequences;
    std::shared_ptr<const parameter::Map> parameters;
};

/// The probe of the demo: a 128-element curved array of 45 mm radius.
Probe demoProbe();

/// Reads "script.yml", "sequences.yml" and "parameters.yml" of `folder`; the parsers' errors
/// propagate as std::runtime_error.
Bundle loadBundle(const std::string& folder);

/// The B pre-scan stream that the bundle's tables describe, as a simulated scanner with its
/// data under `scannerFolder` reports it; std::runtime_error when the build fails or
/// describes no such stream.
StreamInfo bStream(const Bundle& bundle, const std::string& scannerFolder);

/// The bundle folder of the source tree, as the build knows it.
std::string defaultBundleFolder();

} // namespace qov::phantom
