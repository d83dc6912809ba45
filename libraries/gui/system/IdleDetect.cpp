/*
 * Runs one timer while the application is not active and emits a signal when it expires; returning
 * to the active state cancels it.
 */
#include "gui/system/IdleDetect.h"

#include <QTimerEvent>

namespace qov {

IdleDetect::IdleDetect(const PropertyQt<Qt::ApplicationState>& state, QObject* parent,
                       std::chrono::milliseconds limit)
    : QObject(parent), state_(state.get()), limit_(limit) {
    state.connect(this, "applicationStateChanged", {"Qt::ApplicationState"});
}

void IdleDetect::applicationStateChanged(Qt::ApplicationState state) {
    state_ = state;
    if (state == Qt::ApplicationActive) {
        if (timer_ != 0) {
            killTimer(timer_);
            timer_ = 0;
        }
    } else if (timer_ == 0) {
        // Started only from zero, so Inactive followed by Hidden keeps the first deadline.
        timer_ = startTimer(limit_, Qt::VeryCoarseTimer);
    }
}

void IdleDetect::timerEvent(QTimerEvent* event) {
    QObject::timerEvent(event);
    if (timer_ == 0 || event->timerId() != timer_) {
        return;
    }
    // Qt timers repeat; killing this one keeps it to a single signal.
    killTimer(timer_);
    timer_ = 0;
    emit idleForLongTime();
}

} // namespace qov

#include "moc_IdleDetect.cpp"
