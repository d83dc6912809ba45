#pragma once

// The table tests' authored fixtures (libraries/core/table/tests) for benchmarks, compiled
// once here: reading them brings in the YAML codec, which a benchmark's unit then need not
// compile.

#include "core/parameter/Map.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <string>

namespace qov::benchsupport {

/// The 192-element linear array on v2 hardware.
Probe v2Probe();
/// The authored script with every imaging item enabled (as a whole table build uses it).
sequence::Script fullScript();
sequence::Sequences loadSequences(const std::string& name);
parameter::Map loadParameters(const std::string& name);

} // namespace qov::benchsupport
