/*
 * Decides whether a script output can be used: script, probe, user controls and parameters must
 * all be non-null.
 */
#include "gui/scanning/Outputs.h"

namespace qov {

bool scriptOutputComplete(const std::shared_ptr<const sequence::Script>& script,
                          const std::shared_ptr<const sequence::Sequences>& sequences,
                          const std::shared_ptr<const Probe>& probe,
                          const std::shared_ptr<const sequence::Blocks>& blocks,
                          const std::shared_ptr<const UserControlsCalc>& userControls,
                          const std::shared_ptr<const parameter::Map>& parameters) {
    // Sequences or blocks alone suffice, and both together pass too; only lacking both fails.
    return script && probe && userControls && parameters && (sequences || blocks);
}

} // namespace qov
