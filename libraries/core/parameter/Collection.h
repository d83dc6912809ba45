#pragma once

// The named parameters of one parameter context. Parameters are made on first use and never
// removed; a load sets a whole preset, resets what it did not set and re-initialises the
// assignments built on the collection. No lock: one thread uses it.

#include "core/parameter/Definitions.h"
#include "core/parameter/Parameter.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qov::parameter {

class Assignments;

class Collection {
public:
    /// Told of every assignments object whose inputs or watched ranges changed.
    using Updater = std::function<void(std::weak_ptr<Assignments>)>;
    using Values = std::map<std::string, ValueVariant>;

    explicit Collection(Updater updater_);
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;
    ~Collection();

    /// The parameter of that name, made (and announced on `added`) when missing.
    std::shared_ptr<Parameter>& parameter(const std::string& name);
    std::shared_ptr<Parameter>& get(const std::string& name) { return parameter(name); }
    /// Null when absent; never makes one.
    std::shared_ptr<Parameter> find(const std::string& name) const;
    Parameter* findPointer(const std::string& name) const;

    /// Sets every value text of the preset (with its definition), then the extra values;
    /// fails for a definition without a value; resets every parameter not set; then
    /// initialises the live assignments with `initial`. Errors name the parameter and text.
    void load(const Definitions& definitions, const Values& extra, bool initial);
    /// Stores the values into existing parameters; nothing else happens.
    void set(const Values& values);

    std::vector<std::shared_ptr<Parameter>> parameters() const;
    /// The parameters that hold a value.
    Values values() const;

    /// Every assignments object made on the collection gets a copy.
    Updater updater;

private:
    friend class Assignments;

    std::unordered_map<std::string, std::shared_ptr<Parameter>> map;
    std::vector<std::weak_ptr<Assignments>> assignments;

public:
    boost::signals2::signal<void(const std::shared_ptr<Parameter>&)> added;
};

} // namespace qov::parameter
