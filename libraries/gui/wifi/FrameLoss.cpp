/*
 * Feeds the type, hardware id and time of each image into a record, then logs and empties that
 * record at a freeze. Both signals are posted through the same queue, and record_ is used without
 * a lock.
 */
#include "gui/wifi/FrameLoss.h"

#include "core/cine/Cine.h"
#include "core/facade/Core.h"
#include "core/image/Image.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"

#include <stdexcept>

namespace qov::wifi {

FrameLoss::FrameLoss(Core& core, const Cine& cine, const std::shared_ptr<FunctionQueue>& queue,
                     QObject* parent)
    : QObject(parent) {
    // The connections hold the queue weakly, so they do not keep it alive.
    const std::weak_ptr<const FunctionQueue> weakQueue = queue;
    connections_.emplace_back(
        core.imageSignal().connect(WeakFunctionPost(weakQueue, this, &FrameLoss::onImage)));
    connections_.emplace_back(
        cine.connectFrozen(WeakFunctionPost(weakQueue, this, &FrameLoss::setFreeze)));
}

FrameLoss::~FrameLoss() = default;

void FrameLoss::onImage(const std::shared_ptr<const Image>& image) {
    if (!image) {
        return;
    }
    DataType type;
    try {
        type = image->info().type;
    } catch (const std::out_of_range&) {
        return; // the core never publishes such images; a replacement might
    }
    record_.add(static_cast<std::uint32_t>(type), image->hardwareId(), image->time());
}

void FrameLoss::setFreeze(bool frozen) {
    // Unfreezing leaves the record alone, so images that arrive between a freeze and the unfreeze
    // count towards the next summary.
    if (!frozen) {
        return;
    }
    if (!record_.empty()) {
        QOV_LOG(info) << "FrameLoss: " << record_.summary();
    }
    record_.clear();
}

} // namespace qov::wifi

#include "moc_FrameLoss.cpp"
