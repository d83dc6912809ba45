/*
 * Links named parameters to the notifiers that read and write them. Construction finds the
 * parameters and connects to their signals; addListeners then binds, updates and evaluates the
 * notifiers. After that a changed input or watched range runs reportChange, which passes a weak
 * pointer to the updater and evaluates nothing itself. Notifiers reach values by name through
 * reader and writer functions that lead back to the inputs and outputs maps. Both maps are filled
 * in the constructor and not extended later, so listeners added afterwards can use only names
 * already in them.
 */
#include "core/parameter/Assignments.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qov::parameter {

namespace {

// Uses find, which makes nothing, so every name must already be in the collection. The result
// shares the collection's own Parameter objects rather than copies of them.
Assignments::ParameterMap lookUp(const Collection& collection, const std::set<std::string>& names) {
    Assignments::ParameterMap result;
    for (const std::string& name : names) {
        auto found = collection.find(name);
        if (!found) {
            throw std::runtime_error("Error: could not find input/output parameter '" + name + "'");
        }
        result.emplace(name, std::move(found));
    }
    return result;
}

OptionalValue valueIn(const Assignments::ParameterMap& map, const std::string& name) {
    const auto it = map.find(name);
    return it == map.end() ? OptionalValue() : it->second->value();
}

template <class Weak>
void purge(std::vector<Weak>& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const Weak& weak) { return weak.expired(); }),
        list.end());
}

// Matters most for listeners added after construction, whose names may be absent from the fixed
// maps. Without it a wrong input name would go unnoticed, because valueIn answers an unknown name
// with an empty value.
void checkNames(const std::vector<std::string>& names, const Assignments::ParameterMap& map,
                const char* role) {
    for (const std::string& name : names) {
        if (map.count(name) == 0) {
            throw std::runtime_error(std::string("Notifier error: could not find ") + role +
                                     " parameter '" + name + "'");
        }
    }
}

} // namespace

std::shared_ptr<Assignments> Assignments::create(Collection& collection, const Notifiers& notifiers,
                                                 const RangeNotifiers& rangeNotifiers) {
    std::set<std::string> inputNames;
    std::set<std::string> outputNames;
    for (const auto& notifier : notifiers) {
        for (const std::string& name : notifier->inputs()) {
            // Called only to make the parameter if it is missing; the constructor looks names up
            // with find and throws for an absent one.
            collection.parameter(name);
            inputNames.insert(name);
        }
        for (const std::string& name : notifier->outputs()) {
            collection.parameter(name);
            outputNames.insert(name);
        }
    }
    for (const auto& rangeNotifier : rangeNotifiers) {
        collection.parameter(rangeNotifier->name);
    }
    auto result = std::make_shared<Assignments>(collection.updater, collection, inputNames,
                                                rangeNotifiers, outputNames);
    // Has to wait until make_shared has returned: weak_from_this is still empty during
    // construction, so readers made there would give nothing for good.
    result->addListeners(notifiers);
    // Comes last, so a throw while binding leaves no entry in the collection. The entry is weak:
    // the caller must keep the returned pointer, or the object goes at once.
    collection.assignments.push_back(result);
    return result;
}

Assignments::Assignments(Updater updater, Collection& collection,
                         const std::set<std::string>& inputNames,
                         const RangeNotifiers& rangeNotifiers_,
                         const std::set<std::string>& outputNames)
    : rangeNotifiers(rangeNotifiers_.begin(), rangeNotifiers_.end()), changed(std::move(updater)),
      inputs(lookUp(collection, inputNames)), outputs(lookUp(collection, outputNames)) {
    connections = makeConnections(inputs);
    for (const auto& rangeNotifier : rangeNotifiers_) {
        // Range notifiers may share a name: the second one finds the pointer stored by the first
        // and skips the lookup.
        auto& watched = ranges[rangeNotifier->name];
        if (!watched) {
            watched = collection.find(rangeNotifier->name);
            if (!watched) {
                ranges.erase(rangeNotifier->name);
                throw std::runtime_error("Error: could not find input range parameter '" +
                                         rangeNotifier->name + "'");
            }
        }
        // A parameter without units has no range to pass on yet; evaluate tests again on each pass
        // and delivers it once there are units.
        if (watched->hasUnits()) {
            (*rangeNotifier)(watched->range());
        }
        connections.emplace_back(watched->rangeChanged.connect([this] { reportChange(); }));
    }
}

// Members go in reverse order of declaration, so connections, declared last, disconnects first. No
// signal can then reach reportChange while the maps and the updater are being destroyed.
Assignments::~Assignments() = default;

Assignments::Connections Assignments::makeConnections(const ParameterMap& parameters) {
    Connections result;
    result.reserve(parameters.size());
    for (const auto& entry : parameters) {
        result.emplace_back(entry.second->valueChanged.connect(
            [this](const std::string&, const ValueVariant&) { reportChange(); }));
    }
    return result;
}

// Needs a shared_ptr owner, as create provides, since shared_from_this throws without one. The
// updater must not be empty either, because calling an empty std::function throws.
void Assignments::reportChange() {
    changed(std::weak_ptr<Assignments>(shared_from_this()));
}

// The functions handed to notifiers may outlive this object: once it is gone, readers give
// nothing and the writer writes nothing.

ValueReader Assignments::inputReader() {
    // The weak capture keeps a notifier that stores the reader from keeping this object alive;
    // lock holds the object just for the length of one call.
    return [weak = weak_from_this()](const std::string& name) {
        const auto self = weak.lock();
        return self ? self->inputValue(name) : OptionalValue();
    };
}

ValueReader Assignments::outputReader() {
    return [weak = weak_from_this()](const std::string& name) {
        const auto self = weak.lock();
        return self ? self->outputValue(name) : OptionalValue();
    };
}

ValueWriter Assignments::outputWriter() {
    return [weak = weak_from_this()](const std::string& name, const ValueVariant& value,
                                     ChangingUnits mode) {
        if (const auto self = weak.lock()) {
            self->setOutput(name, value, mode);
        }
    };
}

void Assignments::addListeners(const Notifiers& notifiers) {
    const ValueReader input = inputReader();
    const ValueReader output = outputReader();
    const ValueWriter writer = outputWriter();
    for (const auto& notifier : notifiers) {
        // Both checks come before bind, so a notifier with an unknown name is neither bound nor
        // listed. Notifiers earlier in the list stay bound and listed when a later one throws.
        checkNames(notifier->inputs(), inputs, "input");
        checkNames(notifier->outputs(), outputs, "output");
        notifier->bind(input, writer);
        notifier->update(output, true);
        listeners.push_back(notifier);
    }
    evaluate();
}

void Assignments::initialize(bool initial) {
    purge(listeners);
    const ValueReader output = outputReader();
    // The size is read again on each turn, so a listener appended during an update is reached in
    // the same pass.
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (const auto listener = listeners[i].lock()) {
            listener->update(output, initial);
        }
    }
}

void Assignments::evaluate() {
    purge(listeners);
    purge(rangeNotifiers);
    // By index: a notifier may add to the lists while it runs.
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (const auto listener = listeners[i].lock()) {
            listener->evaluate();
        }
    }
    for (std::size_t i = 0; i < rangeNotifiers.size(); ++i) {
        if (const auto rangeNotifier = rangeNotifiers[i].lock()) {
            // Cannot miss while names stay unchanged: rangeNotifiers is filled only in the
            // constructor, which stores an entry in ranges for each name.
            const auto& watched = ranges.at(rangeNotifier->name);
            if (watched->hasUnits()) {
                (*rangeNotifier)(watched->range());
            }
        }
    }
}

OptionalValue Assignments::inputValue(const std::string& name) const {
    return valueIn(inputs, name);
}

OptionalValue Assignments::outputValue(const std::string& name) const {
    return valueIn(outputs, name);
}

void Assignments::setOutput(const std::string& name, const ValueVariant& value,
                            ChangingUnits mode) {
    // A name that is both input and output leads to the same Parameter in both maps, so a value
    // written here is also what inputValue reads.
    const auto it = outputs.find(name);
    if (it == outputs.end()) {
        throw std::runtime_error("Error: could not find output parameter '" + name + "'");
    }
    it->second->setValue(value, mode);
}

} // namespace qov::parameter
