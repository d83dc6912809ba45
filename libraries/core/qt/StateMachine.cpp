/*
 * Steps a QStateMachine on by posted events: a timeout pairs a single-shot timer with an
 * AutoTransition, and the timer's expiry posts an AutoEvent that the transition recognises by its
 * type and its two states. Timers and transitions are children of their source state and are
 * deleted with it.
 */
#include "core/qt/StateMachine.h"

#include "core/log/Log.h"

#include <QState>
#include <QStateMachine>
#include <QTimer>

namespace qov::statemachine {

QEvent::Type autoEventType() {
    // The static makes every call return the same number; a second registration would yield
    // another type that eventTest no longer matches.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
    return type;
}

AutoEvent::AutoEvent(QAbstractState* source, QAbstractState* target)
    : QEvent(autoEventType()), source(source), target(target) {}

AutoTransition::AutoTransition(QState* source, QAbstractState* target)
    : QAbstractTransition(source) {
    setTargetState(target);
}

AutoTransition::~AutoTransition() = default;

bool AutoTransition::eventTest(QEvent* event) {
    if (event == nullptr || event->type() != autoEventType()) {
        return false;
    }
    // The cast relies on the type check above.
    const auto* autoEvent = static_cast<const AutoEvent*>(event);
    return autoEvent->source == sourceState() && autoEvent->target == targetState();
}

void AutoTransition::onTransition(QEvent*) {}

QState* makeState(QState* parent, const char* name, const char* file, int line,
                  const char* function) {
    auto* state = new QState(parent);
    QObject::connect(
        state, &QState::entered, state,
        [name, file, line, function] {
            if (log::isEnabled(log::Level::trace)) {
                log::LogLine(file, line, function, log::Level::trace).stream()
                    << "Entered state " << name;
            }
        },
        Qt::DirectConnection);
    return state;
}

QTimer* timeout(QState* source, QAbstractState* target, int milliseconds) {
    new AutoTransition(source, target);
    auto* timer = new QTimer(source);
    timer->setInterval(milliseconds);
    timer->setSingleShot(true);
    QObject::connect(source, &QState::entered, timer, qOverload<>(&QTimer::start));
    // `target` is the context object, so the connection ends with it; `source` is the timer's
    // parent and outlives it.
    QObject::connect(timer, &QTimer::timeout, target, [source, target] {
        // A machine that stopped meanwhile refuses the event without taking it.
        QStateMachine* machine = source->machine();
        if (machine != nullptr && machine->isRunning()) {
            // A running machine takes ownership of the event and deletes it.
            machine->postEvent(new AutoEvent(source, target));
        }
    });
    return timer;
}

} // namespace qov::statemachine
