#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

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

} // namespace qov::test
