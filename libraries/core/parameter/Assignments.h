#pragma once

// Ties a set of notifiers and range notifiers to the parameters of one collection: works out
// what they read and write, hands them readers and a writer by name, drives their update and
// evaluation in registration order, and reports every change of an input or a watched range
// to the collection's updater, which decides when to evaluate again. Holds its notifiers
// weakly: their owners keep them alive.

#include "core/parameter/Collection.h"
#include "core/parameter/Notifier.h"
#include "core/parameter/RangeNotifier.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qov::parameter {

class Assignments : public std::enable_shared_from_this<Assignments> {
public:
    using Updater = Collection::Updater;
    using Notifiers = std::vector<std::shared_ptr<Notifier>>;
    using RangeNotifiers = std::vector<std::shared_ptr<RangeNotifier>>;
    using ParameterMap = std::unordered_map<std::string, std::shared_ptr<Parameter>>;
    using Connections = std::vector<boost::signals2::scoped_connection>;

    /// Makes the parameters the notifiers name, binds, updates and evaluates the notifiers
    /// once, and registers the result with the collection.
    static std::shared_ptr<Assignments> create(Collection& collection, const Notifiers& notifiers,
                                               const RangeNotifiers& rangeNotifiers);

    /// Every name must already be a parameter of the collection.
    Assignments(Updater updater, Collection& collection, const std::set<std::string>& inputNames,
                const RangeNotifiers& rangeNotifiers, const std::set<std::string>& outputNames);
    Assignments(const Assignments&) = delete;
    Assignments& operator=(const Assignments&) = delete;
    ~Assignments();

    /// Checks the names of each notifier, binds and updates it, then evaluates all.
    void addListeners(const Notifiers& notifiers);
    /// Reports every value change of the given parameters.
    Connections makeConnections(const ParameterMap& parameters);

    /// After a collection load: update of every live notifier with `initial`.
    void initialize(bool initial);
    /// The evaluation pass: every live notifier, then every range that is known.
    void evaluate();
    void update() { evaluate(); }

    /// Copies of current values; nothing for an unknown name or a parameter without value.
    OptionalValue inputValue(const std::string& name) const;
    OptionalValue outputValue(const std::string& name) const;
    /// Fails for a name that is not an output.
    void setOutput(const std::string& name, const ValueVariant& value, ChangingUnits mode);

private:
    void reportChange();
    ValueReader inputReader();
    ValueReader outputReader();
    ValueWriter outputWriter();

    std::vector<std::weak_ptr<Notifier>> listeners;
    std::vector<std::weak_ptr<RangeNotifier>> rangeNotifiers;
    Updater changed;
    ParameterMap inputs;
    ParameterMap outputs;
    ParameterMap ranges;
    Connections connections;
};

} // namespace qov::parameter
