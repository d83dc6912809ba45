#include "core/parameter/Parameter.h"

#include "core/equation/Equation.h"
#include "core/equation/ParseValue.h"
#include "core/meta/Errors.h"
#include "core/meta/FetchNode.h"
#include "core/meta/Numbers.h"
#include "core/units/Conversion.h"
#include "core/units/ConversionMatrix.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov {

using parameter::ChangingUnits;

namespace {

/// Variant assignment, with a quantity replacing a quantity (every change after the first
/// of a quantity parameter) assigned directly instead of through the variant's table.
template <class V, class W>
void assign(V& to, W&& from) {
    const auto* quantity = std::get_if<Quantity>(&from);
    auto* slot = std::get_if<Quantity>(&to);
    if (quantity && slot) {
        *slot = *quantity;
    } else {
        to = std::forward<W>(from);
    }
}

} // namespace

/// Entries are cleared, not erased, while a change is being told (slots may unbind), and
/// an entry added meanwhile waits for the next change, as with a signal.
struct Parameter::Dependents {
    struct Entry {
        EquationBinding* binding;
        Parameter* owner;
        std::size_t slot;
    };

    void add(const Entry& entry) { entries.push_back(entry); }

    void remove(const EquationBinding* binding) {
        for (Entry& entry : entries) {
            if (entry.binding == binding) {
                entry.binding = nullptr;
                holes = true;
            }
        }
        if (telling == 0) {
            compact();
        }
    }

    void tell(const Value& value);

    void compact() {
        if (holes) {
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [](const Entry& entry) { return !entry.binding; }),
                          entries.end());
            holes = false;
        }
    }

    std::vector<Entry> entries;
    int telling = 0;
    bool holes = false;
};

class Parameter::EquationBinding {
public:
    explicit EquationBinding(const std::string& text)
        : equation(text), names(equation.inputs()), slots(names.size(), nullptr) {}
    EquationBinding(const EquationBinding&) = delete;
    EquationBinding& operator=(const EquationBinding&) = delete;
    ~EquationBinding() {
        for (const auto& weak : lists) {
            if (const auto list = weak.lock()) {
                list->remove(this);
            }
        }
    }

    /// Listens to `input` for the name at `slot`: directly while nobody else listens to it,
    /// else through its signal, after the listeners before it.
    void listen(Parameter& owner, Parameter& input, std::size_t slot) {
        if (!input.valueChanged.everConnected()) {
            if (!input.dependents) {
                input.dependents = std::make_shared<Dependents>();
            }
            input.dependents->add({this, &owner, slot});
            lists.push_back(input.dependents);
            return;
        }
        connections.emplace_back(input.valueChanged.connect(
            [this, &owner, slot](const std::string&, const Value& value) {
                inputChanged(owner, slot, value);
            }));
    }

    /// Records an input's value under its name; `slot` is the name's position in `names`.
    void record(std::size_t slot, const Value& value) {
        if (slots[slot]) {
            assign(*slots[slot], value);
        } else {
            slots[slot] = &inputs.insert_or_assign(names[slot], value).first->second;
        }
    }

    /// An input is about to store `value`; the equation works from it, not from the input.
    void inputChanged(Parameter& owner, std::size_t slot, const Value& value) {
        if (owner.storingResult) {
            throw std::runtime_error("Circular equation for parameter '" + owner.id() + "'");
        }
        record(slot, value);
        // Entries are never removed, so an equation that could be evaluated stays so.
        if (complete || equation.canEvaluate(inputs)) {
            complete = true;
            owner.storeResult(equation.evaluateByPosition(slots.data()));
        }
    }

    Equation equation;
    equation::Inputs inputs;
    std::vector<boost::signals2::scoped_connection> connections;
    /// The inputs' direct lists that hold this binding; an input may go first.
    std::vector<std::weak_ptr<Dependents>> lists;
    /// The equation's input names in its own order, and where `inputs` keeps each value
    /// (null until known): evaluation reads them in place, without looking names up.
    std::vector<std::string> names;
    std::vector<Value*> slots;
    bool complete = false;
};

void Parameter::Dependents::tell(const Value& value) {
    struct Telling {
        Dependents& list;
        ~Telling() {
            if (--list.telling == 0) {
                list.compact();
            }
        }
    } guard{*this};
    ++telling;
    // By position and by copy: a binding told may add entries (and grow the vector).
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Entry entry = entries[i];
        if (entry.binding) {
            entry.binding->inputChanged(*entry.owner, entry.slot, value);
        }
    }
}

namespace {

bool sameQuantity(const Quantity& stored, const Quantity& fresh) {
    // NaN equals nothing, so a NaN never sticks.
    if (std::isnan(stored.value) || std::isnan(fresh.value)) {
        return false;
    }
    // The usual case (a stored value is always in the parameter's units): a unit converts
    // into itself with factor 1, so the numbers decide.
    if (stored.unit == fresh.unit &&
        (!stored.unit || static_cast<unsigned>(*stored.unit) <
                             static_cast<unsigned>(units::ConversionMatrix::size))) {
        return stored.value == fresh.value;
    }
    return units::isConvertible(stored.unit, fresh.unit) && stored.compare(fresh) == 0;
}

bool sameValue(const parameter::OptionalValue& stored, const Parameter::Value& fresh) {
    if (stored.index() != fresh.index() + 1) {
        return false;
    }
    if (const auto* text = std::get_if<std::string>(&fresh)) {
        return std::get<std::string>(stored) == *text;
    }
    if (const auto* quantity = std::get_if<Quantity>(&fresh)) {
        return sameQuantity(std::get<Quantity>(stored), *quantity);
    }
    return std::get<bool>(stored) == std::get<bool>(fresh);
}

} // namespace

Parameter::Parameter(parameter::Info info) : definition(std::move(info)), unitsEstablished(true) {
    if (definition.min && definition.max && *definition.min > *definition.max) {
        throw makeRuntimeError("Min (", *definition.min, ") is greater than max (", *definition.max,
                               ") for parameter '", definition.id, "'");
    }
}

Parameter::Parameter(std::string id) {
    definition.id = std::move(id);
}

Parameter::~Parameter() {
    binding.reset();
}

parameter::Range Parameter::currentRange() const {
    return {definition.min, definition.max, definition.step, definition.units};
}

parameter::Range Parameter::range() const {
    if (!unitsEstablished) {
        throw std::runtime_error("Attempt to access range of parameter '" + id() +
                                 "' with no units");
    }
    return currentRange();
}

Parameter::Value Parameter::toVariant() const {
    switch (current.index()) {
    case 1:
        return std::get<std::string>(current);
    case 2:
        return std::get<Quantity>(current);
    case 3:
        return std::get<bool>(current);
    default:
        throw std::runtime_error("Attempt to convert value '" + id() + "' empty value to variant");
    }
}

std::string Parameter::toString() const {
    if (isEmpty()) {
        throw std::runtime_error("Attempt to convert parameter whose value was not set to string");
    }
    return meta::valueToText(toVariant());
}

Quantity Parameter::asQuantity() const {
    return parameter::valueAs<Quantity>(current, id());
}

double Parameter::asDouble() const {
    return asQuantity().value;
}

std::int32_t Parameter::asInt() const {
    const double x = asDouble();
    if (std::isnan(x)) {
        return 0;
    }
    const double rounded = x > 0 ? x + 0.5 : x - 0.5;
    if (rounded < -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded > 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

bool Parameter::asBool() const {
    return parameter::valueAs<bool>(current, id());
}

std::string Parameter::asString() const {
    return parameter::valueAs<std::string>(current, id());
}

void Parameter::store(Value&& value) {
    if (sameValue(current, value)) {
        return;
    }
    if (!isEmpty() && current.index() != value.index() + 1) {
        throw std::runtime_error("Attempt to change parameter '" + id() + "' to type " +
                                 parameter::typeName(value) + " when stored type is " +
                                 parameter::typeName(current));
    }
    // Slots see the previous value still stored, and the new one as argument. A first
    // listener connected while the bindings are told hears the next change, not this one.
    const bool listened = valueChanged.everConnected();
    if (dependents) {
        dependents->tell(value);
    }
    if (listened) {
        valueChanged(id(), value);
    }
    if (auto* quantity = std::get_if<Quantity>(&value)) {
        if (auto* slot = std::get_if<Quantity>(&current)) {
            *slot = *quantity;
            return;
        }
    }
    std::visit(
        [this](auto&& held) {
            // In place when the type stays, as it does for every change after the first.
            using Held = std::decay_t<decltype(held)>;
            if (auto* slot = std::get_if<Held>(&current)) {
                *slot = std::move(held);
            } else {
                current.emplace<Held>(std::move(held));
            }
        },
        std::move(value));
}

void Parameter::setValue(const Quantity& quantity) {
    const bool adopting = !unitsEstablished;
    double x = quantity.value;
    if (adopting) {
        definition.units = quantity.unit;
        unitsEstablished = true;
    } else if (quantity.unit != definition.units) {
        // Same units (the usual case) need no conversion.
        try {
            x = quantity.valueIn(definition.units);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string(error.what()) + " for variable '" + id() + "'");
        }
    }
    if (definition.max && x > *definition.max) {
        x = *definition.max;
    }
    if (definition.min && x < *definition.min) {
        x = *definition.min;
    }
    try {
        store(Quantity(x, definition.units));
    } catch (...) {
        // A failed first store leaves the units as unknown as the value.
        if (adopting) {
            definition.units = boost::none;
            unitsEstablished = false;
        }
        throw;
    }
}

void Parameter::setValue(double number) {
    setValue(Quantity(number));
}

void Parameter::setValue(std::string text) {
    store(std::move(text));
}

void Parameter::setValue(bool flag) {
    store(flag);
}

void Parameter::setValue(const Value& value, ChangingUnits mode) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        setValue(*text);
    } else if (const auto* quantity = std::get_if<Quantity>(&value)) {
        if (mode == ChangingUnits::Allow &&
            !units::isConvertible(quantity->unit, definition.units)) {
            reset();
        }
        setValue(*quantity);
    } else {
        setValue(std::get<bool>(value));
    }
}

void Parameter::storeResult(Value&& result) {
    struct Guard {
        bool& flag;
        bool previous;
        ~Guard() { flag = previous; }
    } guard{storingResult, storingResult};
    storingResult = true;
    // A quantity already in the parameter's units (the usual result) is clamped and stored
    // as it is, as setValue would store it, without building another value.
    auto* quantity = std::get_if<Quantity>(&result);
    if (quantity && unitsEstablished && quantity->unit == definition.units) {
        if (definition.max && quantity->value > *definition.max) {
            quantity->value = *definition.max;
        }
        if (definition.min && quantity->value < *definition.min) {
            quantity->value = *definition.min;
        }
        store(std::move(result));
        return;
    }
    setValue(result, ChangingUnits::Disallow);
}

void Parameter::setValueString(const std::string& text, const Resolver& resolver) {
    if (!meta::isEquation(text)) {
        binding.reset();
        setValue(parameter::parseValue(text), ChangingUnits::Disallow);
        return;
    }
    auto fresh = std::make_unique<EquationBinding>(text);
    if (fresh->names.empty()) {
        throw std::runtime_error("No inputs read when assigning parameter '" + id() +
                                 "' to equation '" + text + "'");
    }
    // Resolved and connected in name order, each name once.
    std::vector<std::size_t> order(fresh->names.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&names = fresh->names](std::size_t a, std::size_t b) {
        return names[a] < names[b];
    });
    for (const std::size_t slot : order) {
        const std::string& name = fresh->names[slot];
        Parameter* input = resolver(name);
        if (!input) {
            throw std::runtime_error("Cannot find input parameter '" + name +
                                     "' when assigning parameter '" + id() + "' to equation '" +
                                     text + "'");
        }
        if (!input->isEmpty()) {
            fresh->record(slot, input->toVariant());
        }
        fresh->listen(*this, *input, slot);
    }
    binding = std::move(fresh);
    if (binding->equation.canEvaluate(binding->inputs)) {
        binding->complete = true;
        storeResult(binding->equation.evaluateByPosition(binding->slots.data()));
    }
}

void Parameter::setInfo(const parameter::Info* info) {
    const bool hadRange = unitsEstablished;
    const parameter::Range before = currentRange();
    if (info) {
        if (*info != definition) {
            if (info->id != definition.id) {
                throw std::runtime_error("Attempt to change parameter ID from '" + definition.id +
                                         "' to '" + info->id + "'");
            }
            definition.description = info->description;
            definition.units = info->units;
            definition.min = info->min;
            definition.max = info->max;
            definition.step = info->step;
        }
        unitsEstablished = true;
    } else {
        definition.min = boost::none;
        definition.max = boost::none;
        definition.step = boost::none;
    }
    if (unitsEstablished && (!hadRange || before != currentRange())) {
        rangeChanged();
    }
}

void Parameter::reset() {
    unitsEstablished = false;
    definition.units = boost::none;
    current = std::monostate();
    binding.reset();
    if (definition.min || definition.max || definition.step) {
        definition.min = boost::none;
        definition.max = boost::none;
        definition.step = boost::none;
        rangeChanged();
    }
}

} // namespace qov
