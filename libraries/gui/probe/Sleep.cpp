/*
 * Counts down to a scanner's power-off and announces it once. A notice sets deadline_ and reason_,
 * and update() does the rest: it reads the clock, picks the text, and starts or stops the timer.
 * Timer ticks just lead back to update(), so a late tick cannot make the count drift. An invalid
 * deadline_ means that nothing is counting.
 */
#include "gui/probe/Sleep.h"

#include "core/log/Log.h"

#include <QTimerEvent>

#include <algorithm>
#include <iterator>

namespace qov::probe {

namespace {

using Cause = driver::ShutdownType;

// A reason without a row here still runs the timer and ends in poweredOff(), but shows no text.
struct Countdown {
    Cause reason;
    bool banner; ///< the idle banner, else the notification text
    const char* text;
};

// The battery text is the scanner application's wording, kept as it is.
const Countdown countdowns[] = {
    {Cause::noImaging, true,
     QT_TRANSLATE_NOOP("qov::probe::Sleep",
                       "The scanner is idle and will go to sleep in <b>%n</b> second(s).")},
    {Cause::temperatureTooHigh, false,
     QT_TRANSLATE_NOOP("qov::probe::Sleep",
                       "The scanner is too hot and will power off in <b>%n</b> second(s).")},
    {Cause::batteryLow, false,
     QT_TRANSLATE_NOOP(
         "qov::probe::Sleep",
         "The battery is too low and the scanner and will power off in <b>%n</b> second(s).")},
};

struct PoweredOff {
    Cause reason;
    const char* text;
};

const PoweredOff poweredOffTexts[] = {
    {Cause::batteryLow,
     QT_TRANSLATE_NOOP("qov::probe::Sleep",
                       "The battery is too low and the scanner has powered off.")},
    {Cause::buttonPress,
     QT_TRANSLATE_NOOP("qov::probe::Sleep", "The scanner powered off via a button press.")},
    {Cause::temperatureTooHigh,
     QT_TRANSLATE_NOOP("qov::probe::Sleep", "The scanner is too hot and has powered off.")},
};

// Gives a pointer into the table itself, or null when the reason has no row, so callers test the
// result.
template <class Table>
auto findReason(const Table& table, Cause reason) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [reason](const auto& row) { return row.reason == reason; });
    return found == std::end(table) ? nullptr : &*found;
}

} // namespace

Sleep::Sleep(QObject* parent, Clock clock, std::chrono::milliseconds tick)
    : QObject(parent), clock_(std::move(clock)), tick_(tick) {}

void Sleep::probeWillSleep(ShutdownInfo info, QDateTime received) {
    if (info.seconds < 0) {
        QOV_LOG(warn) << "Ignoring a shutdown notice with negative seconds: " << info.seconds;
        return;
    }
    if (info.seconds != 0) {
        // Counted from the time of receipt: 30 seconds received at 12:00:00 and handled at
        // 12:00:02 shows 28.
        deadline_ = received.addSecs(info.seconds);
        reason_ = info.type;
    } else {
        poweredOff(info.type);
    }
    update();
}

// Must report true before a notice arrives, because update() drops the deadline while
// disconnected; reconnecting does not bring a countdown back.
void Sleep::onProbeConnected(bool probeConnected) {
    probeConnected_ = probeConnected;
    if (!probeConnected_) {
        update();
    }
}

void Sleep::cancelSleep() {
    deadline_ = QDateTime();
    reason_ = Cause::noConnection;
    update();
    emit stopProbeSleep();
}

void Sleep::timerEvent(QTimerEvent* event) {
    QObject::timerEvent(event);
    if (timerId_ != 0 && event->timerId() == timerId_) {
        update();
    }
}

void Sleep::update() {
    qint64 remaining = 0;
    if (deadline_.isValid()) {
        remaining = clock_().secsTo(deadline_);
        // secsTo() gives whole seconds, so 0.9 seconds left reads as 0 and already counts as
        // powered off.
        if (remaining < 1) {
            poweredOff(reason_);
        }
    }
    QString banner;
    QString notification;
    if (remaining >= 1 && probeConnected_) {
        if (const Countdown* c = findReason(countdowns, reason_)) {
            (c->banner ? banner : notification) =
                tr(c->text, "Seconds countdown", static_cast<int>(remaining));
        }
        if (timerId_ == 0) {
            timerId_ = startTimer(tick_, Qt::CoarseTimer);
        }
    } else {
        deadline_ = QDateTime();
        reason_ = Cause::noConnection;
        if (timerId_ != 0) {
            killTimer(timerId_);
            timerId_ = 0;
        }
    }
    if (banner != bannerMessage_) {
        bannerMessage_ = banner;
        emit bannerMessageChanged(bannerMessage_);
    }
    if (notification != notificationMessage_) {
        notificationMessage_ = notification;
        emit notificationMessageChanged(notificationMessage_);
    }
}

// Takes the type by value because update() passes reason_, which is reset before the lookup.
// Clearing the deadline before the signals keeps a slot that calls back into this object from
// announcing the same shutdown twice.
void Sleep::poweredOff(Cause type) {
    deadline_ = QDateTime();
    reason_ = Cause::noConnection;
    emit probeHasShutdown();
    if (const PoweredOff* p = findReason(poweredOffTexts, type)) {
        emit notify(NotificationType::info, tr(p->text));
    }
}

} // namespace qov::probe

#include "moc_Sleep.cpp"
