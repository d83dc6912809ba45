#pragma once

// Emitting and connecting signals by name, through the meta-object system.

#include "core/qt/SignalRef.h"

#include <QByteArray>
#include <QList>
#include <QMetaMethod>

class QObject;

namespace qov {

/// Emits the signal synchronously: directly connected slots run before it returns. Each
/// argument is the address of a value and the name of its registered type (Q_ARG). Throws
/// std::runtime_error when the reference is empty or the call fails.
void invokeSignal(
    const SignalRef& signal, QGenericArgument a0 = QGenericArgument(),
    QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument(),
    QGenericArgument a3 = QGenericArgument(), QGenericArgument a4 = QGenericArgument(),
    QGenericArgument a5 = QGenericArgument(), QGenericArgument a6 = QGenericArgument(),
    QGenericArgument a7 = QGenericArgument(), QGenericArgument a8 = QGenericArgument(),
    QGenericArgument a9 = QGenericArgument());

/// The receiver's method "name(type,type...)", the type names spelled as in the receiver's
/// declaration. Throws std::runtime_error when there is none.
QMetaMethod findMethod(QObject* receiver, const char* name, const QList<QByteArray>& types);

/// Finds the receiver's method as above and connects the signal to it.
void findMethod(const SignalRef& signal, QObject* receiver, const char* name,
                const QList<QByteArray>& types);

/// Connects the signal to the method (automatic connection). An empty signal reference
/// connects nothing; a connection Qt refuses throws std::runtime_error.
void connectSignal(const SignalRef& signal, QObject* receiver, const QMetaMethod& method);

} // namespace qov
