/*
 * Drops a request when disabled or within the interval after the last vibration. Dropped requests
 * do not restart the single-shot timer: with 500 ms, calls at 0, 200 and 600 vibrate at 0 and 600.
 */
#include "gui/system/Haptic.h"

#include "gui/system/Device.h"

namespace qov::system {

Haptic::Haptic(const PropertyQt<bool>& enabled, int intervalMs)
    : enabled_(this, &Haptic::enabled, enabled.get()) {
    rearm_.setSingleShot(true);
    rearm_.setInterval(intervalMs);
    connect(&rearm_, &QTimer::timeout, this, [this] { ready_ = true; });
    enabled.connect(this, "onEnabled", {"bool"});
}

void Haptic::onVibrate() {
    if (!enabled_.get() || !ready_) {
        return;
    }
    vibrate();
    ready_ = false;
    rearm_.start();
}

void Haptic::onEnabled(bool enabled) {
    enabled_.set(enabled);
}

} // namespace qov::system

#include "moc_Haptic.cpp"
