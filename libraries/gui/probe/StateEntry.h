#pragma once

// Actions on the states of the connection procedures' machines.

#include <QObject>
#include <QState>

#include <functional>
#include <utility>

namespace qov::probe {

/// Runs `action` each time the machine enters `state`, in the machine's thread.
inline void onEntry(QState* state, std::function<void()> action) {
    QObject::connect(state, &QState::entered, state, std::move(action), Qt::DirectConnection);
}

/// Runs `action` each time the machine leaves `state`, in the machine's thread.
inline void onExit(QState* state, std::function<void()> action) {
    QObject::connect(state, &QState::exited, state, std::move(action), Qt::DirectConnection);
}

} // namespace qov::probe
