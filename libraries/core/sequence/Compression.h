#pragma once

// Compression of table-form sequences before they go to the scanner: every run in which a
// group of one to six events recurs with a constant step in element position and angle is
// stored once, with an instruction in the sequence's "repeat" list that replays it.

#include "core/sequence/EventInfo.h"
#include "core/sequence/SequenceInfo.h"
#include "core/sequence/Sequences.h"

namespace qov::sequence {

/// True when the events differ at most in "el" and "angle".
bool equalExceptPosition(const EventInfo& a, const EventInfo& b);

/// Compresses one sequence in place. Throws, leaving it unchanged, when it already holds
/// repeat instructions.
void compressRepeatingEvents(SequenceInfo& sequence);

/// Compresses every sequence in name order; on a failure the sequences before the failing
/// one stay compressed.
void compressRepeatingEvents(Sequences& sequences);

} // namespace qov::sequence
