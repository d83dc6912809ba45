#pragma once

// One named imaging parameter: a text, quantity or flag value under a definition with units
// and bounds, and optionally an equation over other parameters that is evaluated again
// whenever one of its inputs changes. Used from one thread at a time (its collection's).

#include "core/parameter/Info.h"
#include "core/parameter/Range.h"
#include "core/parameter/Value.h"

#include <boost/signals2/signal.hpp>

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qov {

namespace parameter::detail {

/// The value signal, which remembers whether anyone ever connected: asking an empty signal
/// costs as much as emitting it, and most parameters of a preset have no listener.
template <class Signature>
class WatchedSignal : public boost::signals2::signal<Signature> {
    using Base = boost::signals2::signal<Signature>;

public:
    template <class... A>
    boost::signals2::connection connect(A&&... args) {
        used.store(true);
        return Base::connect(std::forward<A>(args)...);
    }
    template <class... A>
    boost::signals2::connection connect_extended(A&&... args) {
        used.store(true);
        return Base::connect_extended(std::forward<A>(args)...);
    }
    /// False only while nobody ever connected.
    bool everConnected() const noexcept { return used.load(); }

private:
    std::atomic<bool> used{false};
};

} // namespace parameter::detail

class Parameter {
public:
    using Value = parameter::ValueVariant;
    /// Finds (or makes) the parameter an equation names; null when there is none.
    using Resolver = std::function<Parameter*(const std::string&)>;
    // Listeners may connect from other threads, so the signals keep their own lock.
    using ValueSignal =
        parameter::detail::WatchedSignal<void(const std::string& id, const Value& value)>;
    using RangeSignal = boost::signals2::signal<void()>;

    /// Units established; fails when min > max.
    explicit Parameter(parameter::Info definition);
    /// No units, bounds or value yet.
    explicit Parameter(std::string id);
    ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    const std::string& id() const noexcept { return definition.id; }
    const parameter::Info& info() const noexcept { return definition; }
    /// The current value; std::monostate when none was set.
    const parameter::OptionalValue& value() const noexcept { return current; }

    bool isEmpty() const noexcept { return current.index() == 0; }
    bool hasUnits() const noexcept { return unitsEstablished; }
    /// Fails while the units are not established.
    parameter::Range range() const;

    /// Fails when empty.
    Value toVariant() const;
    /// A quantity as "%.17g" and its unit; fails when empty.
    std::string toString() const;

    Quantity asQuantity() const;
    /// The number in the parameter's units.
    double asDouble() const;
    /// Rounded half away from zero, saturated to the int32 range; NaN gives 0.
    std::int32_t asInt() const;
    bool asBool() const;
    std::string asString() const;

    /// Converted into the parameter's units (or bringing its units), then clamped.
    void setValue(const Quantity& quantity);
    /// A quantity without units.
    void setValue(double number);
    void setValue(std::string text);
    void setValue(const char* text) { setValue(std::string(text)); }
    void setValue(bool flag);
    void setValue(const Value& value,
                  parameter::ChangingUnits mode = parameter::ChangingUnits::Disallow);

    /// An equation ("{depth} * 2") binds the parameter to its inputs, found through
    /// `resolver`; any other text is parsed as a value and drops the binding.
    void setValueString(const std::string& text, const Resolver& resolver);
    /// A definition (null clears the bounds); emits rangeChanged when the range changed.
    void setInfo(const parameter::Info* info);
    /// Back to no value, no units, no bounds and no binding.
    void reset();

private:
    class EquationBinding;
    struct Dependents;

    void store(Value&& value);
    void storeResult(Value&& result);
    parameter::Range currentRange() const;

    parameter::Info definition;
    parameter::OptionalValue current;

public:
    /// Emitted before a new value is stored, with the new value.
    ValueSignal valueChanged;
    RangeSignal rangeChanged;

private:
    /// Bindings on this parameter made while nobody listened to valueChanged: they come
    /// before every listener in connection order, so they are called directly, first.
    std::shared_ptr<Dependents> dependents;
    std::unique_ptr<EquationBinding> binding;
    bool unitsEstablished = false;
    /// Set while a binding stores its result: a binding entered again then is a cycle.
    bool storingResult = false;
};

} // namespace qov
