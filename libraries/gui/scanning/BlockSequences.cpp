/*
 * Connects to the context switch's blocks output, expands announced blocks into table-form
 * sequences inside the slot, and posts the result through the queue to replaceSequences for the
 * same entry.
 */
#include "gui/scanning/BlockSequences.h"

#include "core/log/Log.h"
#include "core/sequence/BlockExpansion.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/scanning/ContextSwitch.h"

#include <exception>
#include <functional>
#include <utility>

namespace qov {

boost::signals2::scoped_connection feedBlockSequences(ContextSwitch& context,
                                                      const std::shared_ptr<FunctionQueue>& queue) {
    using Post = WeakFunctionPost<ContextSwitch, std::function<void(ContextSwitch*)>>;
    // The slot holds the queue weakly, so an open connection does not keep it alive. The caller
    // must keep the returned scoped connection, since destroying it disconnects the slot.
    const std::weak_ptr<const FunctionQueue> weakQueue = queue;
    return context.blocksOutput().signal().connect(
        [weakQueue, target = &context](unsigned long index,
                                       const std::shared_ptr<const sequence::Blocks>& blocks,
                                       const std::shared_ptr<const Probe>&) {
            if (!blocks) {
                return;
            }
            ContextSwitch::SequencesProducerPtr sequences;
            // An exception must not escape through the signal into the evaluation that raised it.
            // Returning here leaves the entry's present sequences untouched.
            try {
                sequences = std::make_shared<const meta::Producer<sequence::Sequences>>(
                    meta::Producer<sequence::Sequences>{sequence::expandBlocks(*blocks), nullptr});
            } catch (const std::exception& error) {
                QOV_LOG(error) << "Unable to expand the blocks of entry " << index << ": "
                               << error.what();
                return;
            }
            // The index and the shared sequences are captured by value because the slot's
            // arguments are gone when the queue runs this.
            Post(weakQueue, target, [index, sequences](ContextSwitch* self) {
                self->replaceSequences(index, sequences);
            })();
        });
}

} // namespace qov
