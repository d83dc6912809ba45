/*
 * Stores parameters by name and applies presets to them. The load runs in fixed phases: preset
 * texts, extra values, a check of the definitions, a reset of what was not set, and last the
 * initialising of live assignments, which therefore see the finished state. The set of parameters
 * touched in the first two phases steers the next two. There is no rollback, so a throw leaves
 * earlier changes in place and skips the later phases.
 */
#include "core/parameter/Collection.h"

#include "core/meta/FetchNode.h"
#include "core/parameter/Assignments.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace qov::parameter {

namespace {

// The first match wins. The pointer leads into the caller's list and is good only as long as that
// list is unchanged.
const Info* definitionOf(const Definitions& definitions, const std::string& id) {
    const auto& list = definitions.definitions;
    const auto it =
        std::find_if(list.begin(), list.end(), [&id](const Info& info) { return info.id == id; });
    return it == list.end() ? nullptr : &*it;
}

std::runtime_error settingError(const std::string& name, const std::string& text,
                                const char* reason) {
    return std::runtime_error("Cannot set '" + name + "' to '" + text + "': " + reason);
}

} // namespace

Collection::Collection(Updater updater_) : updater(std::move(updater_)) {}

Collection::~Collection() = default;

std::shared_ptr<Parameter>& Collection::parameter(const std::string& name) {
    // The reference stays valid even if a slot of added makes more parameters, since unordered_map
    // does not move its elements on a rehash. The entry is filled before the signal, so a slot can
    // already find it by name.
    auto& entry = map[name];
    if (!entry) {
        entry = std::make_shared<Parameter>(name);
        added(entry);
    }
    return entry;
}

std::shared_ptr<Parameter> Collection::find(const std::string& name) const {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

Parameter* Collection::findPointer(const std::string& name) const {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

void Collection::load(const Definitions& definitions, const Values& extra, bool initial) {
    // Makes a missing parameter instead of failing, so a text can refer to a name that comes later
    // in the preset. Being looked up does not count as being set: such a parameter is reset below
    // unless it gets a value of its own.
    const Parameter::Resolver lookup = [this](const std::string& name) {
        return parameter(name).get();
    };
    std::unordered_set<const Parameter*> set;
    for (const auto& [name, text] : definitions.params) {
        try {
            const auto& target = parameter(name);
            target->setInfo(definitionOf(definitions, target->id()));
            target->setValueString(text, lookup);
            set.insert(target.get());
        } catch (const std::runtime_error& error) {
            throw settingError(name, text, error.what());
        }
    }
    // Runs after the preset texts, so for a name in both the extra value is the one that stays.
    for (const auto& [name, value] : extra) {
        try {
            const auto& target = parameter(name);
            target->setInfo(definitionOf(definitions, target->id()));
            target->setValue(value, ChangingUnits::Disallow);
            set.insert(target.get());
        } catch (const std::runtime_error& error) {
            throw settingError(name, meta::valueToText(value), error.what());
        }
    }
    for (const Info& info : definitions.definitions) {
        const Parameter* target = findPointer(info.id);
        // The second test catches a parameter that exists, from an earlier load or a lookup, but
        // got no value in this one.
        if (!target || set.count(target) == 0) {
            throw std::runtime_error("Parameter info for '" + info.id + "' was given but no value");
        }
    }
    // Over a copy: slots of a reset may make parameters.
    for (const auto& each : parameters()) {
        if (set.count(each.get()) == 0) {
            each->reset();
        }
    }
    assignments.erase(std::remove_if(assignments.begin(), assignments.end(),
                                     [](const auto& weak) { return weak.expired(); }),
                      assignments.end());
    // A copy: initialising may make new assignments on this collection.
    std::vector<std::shared_ptr<Assignments>> live;
    live.reserve(assignments.size());
    for (const auto& weak : assignments) {
        // The strong pointers also keep each object alive until the whole loop is done, even if
        // initialising one drops the last outside owner of another.
        if (auto strong = weak.lock()) {
            live.push_back(std::move(strong));
        }
    }
    for (const auto& each : live) {
        each->initialize(initial);
    }
}

// Goes through the names in sorted order and stops at the first failure; values stored before it
// remain.
void Collection::set(const Values& values) {
    for (const auto& [name, value] : values) {
        Parameter* target = findPointer(name);
        if (!target) {
            throw settingError(name, meta::valueToText(value), "parameter does not exist");
        }
        try {
            target->setValue(value, ChangingUnits::Disallow);
        } catch (const std::runtime_error& error) {
            throw settingError(name, meta::valueToText(value), error.what());
        }
    }
}

// The order is that of the hash map, so callers must not rely on it. The shared pointers let a
// caller go on looping while parameters are added.
std::vector<std::shared_ptr<Parameter>> Collection::parameters() const {
    std::vector<std::shared_ptr<Parameter>> result;
    result.reserve(map.size());
    for (const auto& entry : map) {
        result.push_back(entry.second);
    }
    return result;
}

Collection::Values Collection::values() const {
    Values result;
    for (const auto& [name, target] : map) {
        if (!target->isEmpty()) {
            result.emplace(name, target->toVariant());
        }
    }
    return result;
}

} // namespace qov::parameter
