#pragma once

#include <QEvent>

#include <functional>
#include <memory>

class QObject;

namespace qov {

/// Runs callables in the thread of one QObject, its target: the way work finished on
/// worker threads comes back to a Qt object. Posted calls never run inside `post`; they
/// run one at a time, in posting order, when the target's thread delivers posted events.
/// Once the target is destroyed, pending and later calls are dropped without running.
class FunctionQueue {
public:
    /// Must be called in the target's thread: the queue places a child object there.
    static std::unique_ptr<FunctionQueue> create(QObject* target);

    virtual ~FunctionQueue() = default;

    /// Safe from any thread. A vanished target is not an error: `f` is destroyed unrun.
    virtual void post(std::function<void()> f) const = 0;
};

/// The event type that carries posted calls, registered once per process.
QEvent::Type functionEventType();

} // namespace qov
