#pragma once

#include "core/qt/PropertyQt.h"

#include <QAbstractState>
#include <QByteArray>
#include <QMetaMethod>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace qov::statemachine {

/// A signal transition that is taken only when the values the signal carries satisfy a
/// predicate.
template <class... T>
class SignalValueTransition : public QSignalTransition {
public:
    using Predicate = std::function<bool(const T&...)>;

    SignalValueTransition(const QObject* sender, const QMetaMethod& signal, Predicate predicate,
                          QAbstractState* target)
        : QSignalTransition(sender, signalText(signal).constData()),
          predicate_(std::move(predicate)) {
        setTargetState(target);
    }
    ~SignalValueTransition() override = default;

protected:
    bool eventTest(QEvent* event) override {
        if (!QSignalTransition::eventTest(event)) {
            return false;
        }
        const QList<QVariant> arguments =
            static_cast<QStateMachine::SignalEvent*>(event)->arguments();
        if (arguments.size() != static_cast<int>(sizeof...(T))) {
            return false;
        }
        return test(arguments, std::index_sequence_for<T...>());
    }

private:
    static QByteArray signalText(const QMetaMethod& signal) {
        // The form SIGNAL() gives; empty when there is no signal, which never fires.
        return signal.isValid() ? QByteArray::number(QSIGNAL_CODE) + signal.methodSignature()
                                : QByteArray();
    }

    template <std::size_t... I>
    bool test(const QList<QVariant>& arguments, std::index_sequence<I...>) const {
        return predicate_ && predicate_(arguments.at(static_cast<int>(I)).template value<T>()...);
    }

    Predicate predicate_;
};

/// Adds to `source` a transition to `target` taken when the property changes to `value`
/// (a value already held on entry does not fire it).
template <class T, class V>
void when(const PropertyQt<T>& input, const V& value, QState* source, QAbstractState* target) {
    source->addTransition(new SignalValueTransition<T>(
        input.object(), input.signal(), [value = T(value)](const T& v) { return v == value; },
        target));
}

/// Adds to `source` a transition to `target` taken when the sender's one-argument signal
/// carries `value`.
template <class Sender, class Class, class Arg, class V>
void when(const Sender* sender, void (Class::*signal)(Arg), const V& value, QState* source,
          QAbstractState* target) {
    using T = std::decay_t<Arg>;
    source->addTransition(new SignalValueTransition<T>(
        sender, QMetaMethod::fromSignal(signal),
        [value = T(value)](const T& v) { return v == value; }, target));
}

/// As the signal form of `when`, taken when the signal carries anything but `value`.
template <class Sender, class Class, class Arg, class V>
void whenNot(const Sender* sender, void (Class::*signal)(Arg), const V& value, QState* source,
             QAbstractState* target) {
    using T = std::decay_t<Arg>;
    source->addTransition(new SignalValueTransition<T>(
        sender, QMetaMethod::fromSignal(signal),
        [value = T(value)](const T& v) { return v != value; }, target));
}

} // namespace qov::statemachine
