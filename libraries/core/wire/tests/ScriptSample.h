#pragma once

// A script with every section filled and valid, and a set of sequences, of a chosen size.
// Used by the wire tests and the wire benchmark; compiled once, in ScriptSample.cpp.

#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

namespace qov::comm::testing {

/// Blocks named "b0", "b1", ...; curves of `points` points.
sequence::Script sampleScript(int blocks = 3, int points = 12);
sequence::Sequences sampleSequences(int count = 2, int events = 8);
UserControlsCalc sampleUserControls();

} // namespace qov::comm::testing
