#pragma once

// The three change-filtered outputs of the context switch.

#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "gui/scanning/ChangeSignal.h"

#include <memory>

namespace qov {

/// Index of the current entry, its blocks and its probe.
using BlocksOutput = ChangeSignal<unsigned long, sequence::Blocks, Probe>;
/// Script, sequences, probe, blocks, user controls and parameter texts.
using ScriptOutput = ChangeSignal<sequence::Script, sequence::Sequences, Probe, sequence::Blocks,
                                  UserControlsCalc, parameter::Map>;
using ProbeOutput = ChangeSignal<Probe>;

/// The script output's set is complete with sequences or blocks: an entry holds one form.
bool scriptOutputComplete(const std::shared_ptr<const sequence::Script>& script,
                          const std::shared_ptr<const sequence::Sequences>& sequences,
                          const std::shared_ptr<const Probe>& probe,
                          const std::shared_ptr<const sequence::Blocks>& blocks,
                          const std::shared_ptr<const UserControlsCalc>& userControls,
                          const std::shared_ptr<const parameter::Map>& parameters);

struct Outputs {
    BlocksOutput blocks;
    ScriptOutput script{&scriptOutputComplete};
    ProbeOutput probe;
};

} // namespace qov
