/*
 * Decides when to search for peripherals and pulses the search while it is wanted. The setters
 * store their condition and call evaluate(), which starts or stops a timer on a change, and
 * timerEvent() then switches the search on and off.
 */
#include "gui/peripheral/FindingControl.h"

#include <QTimerEvent>

namespace qov::peripheral {

FindingControl::FindingControl(const bool& hasPeripherals, QObject* parent,
                               std::chrono::milliseconds period)
    : QObject(parent), hasPeripherals_(hasPeripherals),
      findingPeripherals_(this, &FindingControl::findingPeripheralsChanged, false),
      period_(period) {
    evaluate();
}

FindingControl::~FindingControl() = default;

void FindingControl::setSelectionPageOpen(bool selectionPageOpen) {
    if (selectionPageOpen != selectionPageOpen_) {
        selectionPageOpen_ = selectionPageOpen;
        emit selectionPageOpenChanged(selectionPageOpen);
        evaluate();
    }
}

void FindingControl::setIsActiveUnfrozen(bool isActiveUnfrozen) {
    if (isActiveUnfrozen != isActiveUnfrozen_) {
        isActiveUnfrozen_ = isActiveUnfrozen;
        evaluate();
    }
}

void FindingControl::setIsConnected(bool connected) {
    if (connected != isConnected_) {
        isConnected_ = connected;
        evaluate();
    }
}

void FindingControl::onUpdatedPeripherals(QStringList list) {
    hasPeripherals_ = !list.isEmpty();
    evaluate();
}

void FindingControl::evaluate() {
    // An open selection page is enough by itself; otherwise all three other conditions must hold.
    const bool want =
        selectionPageOpen_ || (!isActiveUnfrozen_ && hasPeripherals_ && !isConnected_);
    // Acting only on a change keeps repeated calls from restarting the cycle or leaking a second
    // timer.
    if (want && !searching_) {
        ticks_ = 0;
        searching_ = true;
        findingPeripherals_.set(true);
        // Whole seconds are precise enough; shorter periods (tests) keep their length.
        timerId_ = startTimer(period_, period_ >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer
                                                                          : Qt::CoarseTimer);
    } else if (!want && searching_) {
        searching_ = false;
        findingPeripherals_.set(false);
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void FindingControl::timerEvent(QTimerEvent* event) {
    QObject::timerEvent(event);
    if (timerId_ == 0 || event->timerId() != timerId_) {
        return;
    }
    // Counts 0 to 5 and wraps. The search is on at 0 and off from 1 to 5, so it runs for one
    // period in six, starting with the first.
    ticks_ = ticks_ > 4 ? 0 : ticks_ + 1;
    findingPeripherals_.set(ticks_ == 0);
}

} // namespace qov::peripheral

#include "moc_FindingControl.cpp"
