#pragma once

// Small helpers shared by the tests of the application parameter area.

#include "core/parameter/Collection.h"
#include "core/units/Quantity.h"

#include <memory>
#include <string>

namespace qov::parameter::test {

/// A collection whose updater only counts: tests run the passes themselves.
struct CountingCollection {
    int reports = 0;
    std::shared_ptr<Collection> collection =
        std::make_shared<Collection>([this](std::weak_ptr<Assignments>) { ++reports; });

    std::shared_ptr<Parameter>& operator[](const std::string& name) {
        return collection->parameter(name);
    }
    double number(const std::string& name) const {
        const auto found = collection->find(name);
        return found && !found->isEmpty() ? found->asDouble() : -12345.0;
    }
    bool empty(const std::string& name) const {
        const auto found = collection->find(name);
        return !found || found->isEmpty();
    }
};

} // namespace qov::parameter::test
