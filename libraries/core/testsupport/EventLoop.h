#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace qov::test {

// Helpers for tests that run a Qt event loop on their own thread.

/// Delivers the calling thread's events until `done` holds; false when it still does not
/// after a generous limit (a guard against hanging, not a timing check).
template <class Done>
bool processUntil(Done done, int limitMs = 10000) {
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

/// Delivers everything already posted to the calling thread.
inline void drainEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

/// Delivers the calling thread's events until a timer of `ms` started now has fired. Qt
/// fires a thread's due timers in the order of their deadlines, so every timer of this
/// thread that was due earlier has fired by then: the way to wait for work that a timer
/// would have done before asserting its absence, whatever the machine's load.
inline bool passTimersOf(int ms) {
    QTimer witness;
    witness.setSingleShot(true);
    witness.start(ms);
    return processUntil([&] { return !witness.isActive(); }, ms + 10000);
}

} // namespace qov::test
