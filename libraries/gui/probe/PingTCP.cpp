/*
 * Runs a repeating timer while the firmware matches and sends a ping with the current UTC time on
 * each tick. timerId_ holds the running timer, or -1 when there is none.
 */
#include "gui/probe/PingTCP.h"

#include "core/facade/Core.h"
#include "core/log/Log.h"
#include "gui/records/TimeTexts.h"

#include <QTimerEvent>

namespace qov {

PingTCP::PingTCP(Core& core, const PropertyQt<bool>& firmwareMatches, QObject* parent,
                 std::chrono::milliseconds interval)
    : QObject(parent), core_(core), firmwareMatches_(firmwareMatches.get()), interval_(interval) {
    firmwareMatches.connect(this, "setFirmwareMatches", {"bool"});
    if (firmwareMatches_) {
        timerId_ = startTimer(interval_, Qt::CoarseTimer);
    }
}

void PingTCP::setFirmwareMatches(bool firmwareMatches) {
    firmwareMatches_ = firmwareMatches;
    // Comparing with -1 makes repeated calls harmless: a second true does not start another timer,
    // and a second false does not kill one twice.
    if (!firmwareMatches_ && timerId_ != -1) {
        killTimer(timerId_);
        timerId_ = -1;
    } else if (firmwareMatches_ && timerId_ == -1) {
        timerId_ = startTimer(interval_, Qt::CoarseTimer);
    }
}

void PingTCP::timerEvent(QTimerEvent* event) {
    QObject::timerEvent(event);
    // Skips events of other timers on this object.
    if (!firmwareMatches_ || event->timerId() != timerId_) {
        return;
    }
    // Runs on the core's thread: it touches nothing but the log.
    core_.ping(utcTimestamp().toStdString(), [](const boost::optional<driver::Error>& error) {
        // An empty optional means that the ping succeeded.
        if (error) {
            QOV_LOG(error) << "Ping failed: " << driver::toString(*error);
        }
    });
}

} // namespace qov

#include "moc_PingTCP.cpp"
