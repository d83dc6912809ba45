#pragma once

// An immediate step taken right after a state is entered, to one of two states chosen from
// the values at that moment.

#include "core/qt/StateMachine.h"

#include <QState>
#include <QStateMachine>

#include <utility>

namespace qov::statemachine {

/// On every entry into `source`, posts the step to `ifTrue` when `test()` holds, else to
/// `ifFalse`; the step is taken once the machine processes it, while `source` is active.
template <class Test>
void choice(QState* source, QAbstractState* ifTrue, QAbstractState* ifFalse, Test test) {
    new AutoTransition(source, ifTrue);
    new AutoTransition(source, ifFalse);
    QObject::connect(
        source, &QState::entered, source,
        [source, ifTrue, ifFalse, test = std::move(test)] {
            if (QStateMachine* machine = source->machine()) {
                machine->postEvent(new AutoEvent(source, test() ? ifTrue : ifFalse));
            }
        },
        Qt::DirectConnection);
}

/// On every entry into `source`, when `test()` holds, posts the step to `target`.
template <class Test>
void stepIf(QState* source, QAbstractState* target, Test test) {
    new AutoTransition(source, target);
    QObject::connect(
        source, &QState::entered, source,
        [source, target, test = std::move(test)] {
            if (QStateMachine* machine = source->machine(); machine != nullptr && test()) {
                machine->postEvent(new AutoEvent(source, target));
            }
        },
        Qt::DirectConnection);
}

} // namespace qov::statemachine

/// A logged state named `name` under `parent`, for the calling class `owner`.
#define QOV_STATE(parent, name, owner)                                                             \
    ::qov::statemachine::makeState(parent, name, __FILE__, __LINE__, owner)
