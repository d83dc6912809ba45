#include "gui/scanning/CineFreeze.h"

#include "core/cine/Cine.h"

namespace qov {

CineFreeze::CineFreeze(Cine& cine, QObject* parent) : QObject(parent), cine_(cine) {}

CineFreeze::~CineFreeze() = default;

void CineFreeze::onScannerReport(const FreezeInfo& info) {
    follow(!info.running);
}

void CineFreeze::onImagingHeld(bool held) {
    if (held) {
        follow(true);
    }
}

void CineFreeze::onSequenceStarted() {
    follow(false);
}

void CineFreeze::onLinkLost() {
    follow(true);
}

void CineFreeze::follow(bool frozen) {
    // A report on the driver's thread and the user's freeze on the GUI thread read and set the
    // state together, so that of two unfreezes only one empties the cine.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (cine_.isFrozen() != frozen) {
        cine_.setFrozen(frozen);
    }
}

} // namespace qov

#include "moc_CineFreeze.cpp"
