/*
 * Reaches signals and slots through the meta-object system and turns refusals into a
 * std::runtime_error that spells out signatures, classes and argument types. The lookup builds a
 * signature text and resolves it to a QMetaMethod, which one findMethod overload passes on to
 * connectSignal. An empty signal reference is an error when invoking but a silent no-op when
 * connecting. No state is kept between calls.
 */
#include "core/qt/Signals.h"

#include <QObject>

#include <stdexcept>
#include <string>

namespace qov {

namespace {

std::string argumentList(std::initializer_list<QGenericArgument> arguments) {
    std::string list;
    for (const QGenericArgument& argument : arguments) {
        // Parameters the caller left out are default QGenericArguments without a name, so the
        // first nameless one ends the list: a bool, an int and eight defaults give "bool, int".
        if (argument.name() == nullptr || *argument.name() == '\0') {
            break;
        }
        if (!list.empty()) {
            list += ", ";
        }
        list += argument.name();
    }
    return list;
}

std::string className(const QObject* object) {
    return object != nullptr ? object->metaObject()->className() : "";
}

} // namespace

void invokeSignal(const SignalRef& signal, QGenericArgument a0, QGenericArgument a1,
                  QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                  QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                  QGenericArgument a8, QGenericArgument a9) {
    if (signal.object == nullptr || !signal.signal.isValid()) {
        throw std::runtime_error("Attempt to invoke empty signal with arguments: " +
                                 argumentList({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9}));
    }
    // invoke() reports failure by its return value, for example when fewer arguments are given
    // than the signal has parameters.
    if (!signal.signal.invoke(signal.object, Qt::DirectConnection, a0, a1, a2, a3, a4, a5, a6, a7,
                              a8, a9)) {
        throw std::runtime_error(
            "Failed to invoke signal " + signal.signal.methodSignature().toStdString() +
            " from class " + className(signal.object) +
            " with arguments: " + argumentList({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9}));
    }
}

QMetaMethod findMethod(QObject* receiver, const char* name, const QList<QByteArray>& types) {
    // "setFlag" with {"bool"} becomes "setFlag(bool)", and an empty list gives "missing()".
    // indexOfMethod compares this text as it stands, so a stray space misses.
    const QByteArray signature = QByteArray(name) + '(' + types.join(',') + ')';
    const int index =
        receiver != nullptr ? receiver->metaObject()->indexOfMethod(signature.constData()) : -1;
    // A null receiver ends here too, with an empty class name in the message; past this check the
    // receiver is not null.
    if (index < 0) {
        throw std::runtime_error("Unable to find method " + signature.toStdString() + " in class " +
                                 className(receiver));
    }
    return receiver->metaObject()->method(index);
}

void findMethod(const SignalRef& signal, QObject* receiver, const char* name,
                const QList<QByteArray>& types) {
    // The lookup comes first, so a misspelled method throws even when the signal is empty.
    connectSignal(signal, receiver, findMethod(receiver, name, types));
}

void connectSignal(const SignalRef& signal, QObject* receiver, const QMetaMethod& method) {
    if (signal.object == nullptr || !signal.signal.isValid()) {
        return;
    }
    if (!QObject::connect(signal.object, signal.signal, receiver, method, Qt::AutoConnection)) {
        throw std::runtime_error(
            "Failed to connect signal " + signal.signal.methodSignature().toStdString() +
            " from class " + className(signal.object) + " to slot " +
            method.methodSignature().toStdString() + " from class " + className(receiver));
    }
}

} // namespace qov
