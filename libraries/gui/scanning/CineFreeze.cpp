#include "gui/scanning/CineFreeze.h"

#include "core/cine/Cine.h"
#include "gui/scanning/OwnRun.h"

namespace qov {

CineFreeze::CineFreeze(Cine& cine, QObject* parent) : QObject(parent), cine_(cine) {}

CineFreeze::~CineFreeze() = default;

void CineFreeze::onScannerReport(const FreezeInfo& info) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!info.running) {
        ownRunSinceStop_ = false;
        if (info.type != driver::FreezeType::ignore) {
            ownStopSinceHold_ = true;
        }
    } else {
        ownStopSinceHold_ = false;
        if (unfreezesByItself(info.type)) {
            ownRunSinceStop_ = true;
        }
    }
    if (info.running && held_ && !unfreezesByItself(info.type)) {
        return; // a run asked before the user's latest freeze
    }
    follow(!info.running);
}

void CineFreeze::onImagingHeld(bool held, bool forScannersStop) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
    ownStopSinceHold_ = false;
    // The scanner already ran again after the stop the page holds for: the page is about to
    // hear of that run and go live, so freezing now would strand a live page on a frozen cine.
    if (held && !(forScannersStop && ownRunSinceStop_)) {
        follow(true);
    }
}

void CineFreeze::onSequenceStarted() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The scanner stopped by itself after it ran: the page is about to hear of that stop and
    // hold, and the frames of the short run stay.
    if (!ownStopSinceHold_) {
        follow(false);
    }
}

void CineFreeze::onLinkLost() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ownRunSinceStop_ = false;
    ownStopSinceHold_ = false;
    follow(true);
}

void CineFreeze::follow(bool frozen) {
    // Callers hold the mutex: a report on the driver's thread and the user's freeze on the
    // GUI thread read and set the state together, so that of two unfreezes only one empties
    // the cine.
    if (cine_.isFrozen() != frozen) {
        cine_.setFrozen(frozen);
    }
}

} // namespace qov

#include "moc_CineFreeze.cpp"
