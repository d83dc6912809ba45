#pragma once

// The consumer of the context switch's blocks output. The scanner takes table-form
// sequences only, so the evaluated blocks of the current entry come back, expanded, as that
// entry's sequences; the script output then carries a set the core update can upload.

#include <boost/signals2/connection.hpp>

#include <memory>

namespace qov {

class ContextSwitch;
class FunctionQueue;

/// The expansion is handed back through `queue`, after the evaluation that announced the
/// blocks has ended; blocks that do not expand are logged at error and hand nothing back.
boost::signals2::scoped_connection feedBlockSequences(ContextSwitch& context,
                                                      const std::shared_ptr<FunctionQueue>& queue);

} // namespace qov
