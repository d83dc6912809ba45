#pragma once

#include "core/qt/SignalRef.h"
#include "core/qt/Signals.h"

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QMetaType>

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

class QObject;

namespace qov {

/// When two values of an observable count as equal, so that setting one changes nothing.
/// Specialise for types whose own comparison does not fit.
template <class T>
struct PropertyEqual {
    static bool equal(const T& a, const T& b) { return a == b; }
};

/// An observable value (or several values changing together): it holds the object that
/// announces changes, that object's change signal and the current values. Setting a
/// different value stores it and emits the signal at once, on the calling thread.
template <class... T>
class PropertyQt {
    static_assert(sizeof...(T) > 0, "a property holds at least one value");

public:
    /// Bound to the owner's change signal, whose parameters must be the values' types.
    /// Nothing is emitted for the initial values.
    template <class Owner, class Class, class... SignalArgs>
    PropertyQt(Owner* owner, void (Class::*signal)(SignalArgs...), T... initial)
        : ref_{owner, QMetaMethod::fromSignal(signal)}, values_(std::move(initial)...) {
        static_assert((std::is_same_v<std::decay_t<SignalArgs>, T> && ...),
                      "the change signal must carry the property's value types");
    }

    PropertyQt(SignalRef signal, T... initial)
        : ref_(std::move(signal)), values_(std::move(initial)...) {}

    const SignalRef& signalRef() const noexcept { return ref_; }
    QObject* object() const noexcept { return ref_.object; }
    const QMetaMethod& signal() const noexcept { return ref_.signal; }

    /// The current value (the I-th one when the property holds several).
    template <std::size_t I = 0>
    const auto& get() const noexcept {
        return std::get<I>(values_);
    }
    const std::tuple<T...>& values() const noexcept { return values_; }

    /// Stores and announces new values; false, and nothing emitted, when all are equal to
    /// the held ones. Emitting throws std::runtime_error when there is no signal to emit.
    bool set(T... values) {
        if (equalTo(std::index_sequence_for<T...>(), values...)) {
            return false;
        }
        values_ = std::tuple<T...>(std::move(values)...);
        emitChange(std::index_sequence_for<T...>());
        return true;
    }

    /// Connects the change signal to the receiver's method "name(types...)"; by default the
    /// types are those of the change signal as declared. Throws std::runtime_error when
    /// the receiver has no such method or the connection is refused; connects nothing,
    /// silently, when the property has no object or no signal.
    void connect(QObject* receiver, const char* name) const {
        findMethod(ref_, receiver, name, typeNames());
    }
    void connect(QObject* receiver, const char* name, const QList<QByteArray>& types) const {
        findMethod(ref_, receiver, name, types);
    }
    void connectByName(QObject* receiver, const char* name) const { connect(receiver, name); }
    void connectByName(QObject* receiver, const char* name, const QList<QByteArray>& types) const {
        connect(receiver, name, types);
    }

    /// The values' type names as the change signal spells them, or else as registered.
    QList<QByteArray> typeNames() const {
        if (ref_.signal.isValid() &&
            ref_.signal.parameterCount() == static_cast<int>(sizeof...(T))) {
            return ref_.signal.parameterTypes();
        }
        return QList<QByteArray>{registeredName<T>()...};
    }

private:
    template <class U>
    static QByteArray registeredName() {
        if constexpr (QMetaTypeId2<U>::Defined) {
            return QByteArray(QMetaType::typeName(qMetaTypeId<U>()));
        } else {
            return QByteArray();
        }
    }

    template <std::size_t... I>
    bool equalTo(std::index_sequence<I...>, const T&... values) const {
        return (PropertyEqual<T>::equal(std::get<I>(values_), values) && ...);
    }

    template <std::size_t... I>
    void emitChange(std::index_sequence<I...>) const {
        const QList<QByteArray> names = typeNames();
        invokeSignal(ref_, QGenericArgument(names.at(I).constData(), &std::get<I>(values_))...);
    }

    SignalRef ref_;
    std::tuple<T...> values_;
};

} // namespace qov
