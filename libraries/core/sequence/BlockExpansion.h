#pragma once

// The table form of an evaluated block-form sequence, which is what the scanner takes: one
// sequence per block, the frame's lines swept from its first to its last element and angle
// (the block's steering added), each line fired once per focus zone with that zone's
// transmit (focused at the zone's depth) and receive settings.

#include "core/sequence/Blocks.h"
#include "core/sequence/Sequences.h"

namespace qov::sequence {

/// Transmit and receive entries are named "<frame>.<zone index>". Throws std::runtime_error
/// naming the block, frame or setting when a block names a missing frame, a zone a missing
/// setting, or a setting's text is not a number in its unit.
Sequences expandBlocks(const Blocks& blocks);

} // namespace qov::sequence
