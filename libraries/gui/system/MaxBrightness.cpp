/*
 * Raises the screen to full brightness when the application becomes active and puts the saved
 * value back when it leaves that state.
 */
#include "gui/system/MaxBrightness.h"

#include "gui/system/Device.h"

namespace qov::system {

MaxBrightness::MaxBrightness(const PropertyQt<Qt::ApplicationState>& state, QObject* parent)
    : QObject(parent) {
    state.connect(this, "applicationStateChanged", {"Qt::ApplicationState"});
    // Applies the state already in force, without waiting for a change.
    applicationStateChanged(state.get());
}

void MaxBrightness::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        const float brightness = screenBrightness();
        // A screen at 0.4 saves 0.4; one already at 1.0 leaves both fields as they are.
        if (brightness < 1.0f) {
            saved_ = brightness;
            raised_ = true;
            setScreenBrightness(1.0f);
        }
    } else if (raised_) {
        setScreenBrightness(saved_);
        raised_ = false;
    }
}

} // namespace qov::system

#include "moc_MaxBrightness.cpp"
