#pragma once

// Building blocks for QStateMachine: states that log their entry, immediate posted
// transitions and timeouts.

#include <QAbstractTransition>
#include <QEvent>

class QAbstractState;
class QState;
class QTimer;

namespace qov::statemachine {

/// The event type of AutoEvent, registered once per process.
QEvent::Type autoEventType();

/// Asks the machine to go from `source` to `target` at once; only an AutoTransition with
/// exactly that pair takes it, and only while `source` is active.
class AutoEvent : public QEvent {
public:
    AutoEvent(QAbstractState* source, QAbstractState* target);

    QAbstractState* source;
    QAbstractState* target;
};

/// A transition from its source (which becomes its parent) to its target, taken by an
/// AutoEvent naming both. A state's entry handler posts one to step on at once when what
/// the state waits for already holds.
class AutoTransition : public QAbstractTransition {
public:
    AutoTransition(QState* source, QAbstractState* target);
    ~AutoTransition() override;

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;
};

/// A new state under `parent` that writes "Entered state <name>" at trace level, with the
/// caller's file, line and function, each time it is entered. The texts are kept as
/// pointers: pass literals.
QState* makeState(QState* parent, const char* name, const char* file, int line,
                  const char* function);

/// Adds an AutoTransition from `source` to `target` and a single-shot timer, child of
/// `source`, that every entry into `source` (re)starts and whose expiry posts the
/// AutoEvent. The timer keeps running when `source` is left; its event then matches no
/// active transition and is dropped. Once the machine stopped, the timer posts nothing.
/// Returns the timer, whose interval may be changed.
QTimer* timeout(QState* source, QAbstractState* target, int milliseconds);

} // namespace qov::statemachine
