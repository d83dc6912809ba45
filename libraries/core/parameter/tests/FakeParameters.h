#pragma once

// Parameters by name for driving one notifier without a collection: the reader serves
// `values`, the writer records every write in order.

#include "core/parameter/Notifier.h"
#include "core/parameter/Value.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qov::test {}

namespace qov::parameter::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

struct FakeParameters {
    std::map<std::string, ValueVariant> values;
    std::vector<std::pair<std::string, ValueVariant>> writes;

    void bind(Notifier& notifier) {
        notifier.bind(
            [this](const std::string& name) {
                const auto it = values.find(name);
                return it == values.end() ? OptionalValue() : toOptional(it->second);
            },
            [this](const std::string& name, const ValueVariant& value, ChangingUnits mode) {
                EXPECT_EQ(mode, ChangingUnits::Disallow) << name;
                writes.emplace_back(name, value);
            });
    }

    /// The last quantity written under `name`.
    Quantity written(const std::string& name) const {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->first == name) {
                return std::get<Quantity>(it->second);
            }
        }
        ADD_FAILURE() << "nothing written to " << name;
        return Quantity(0.0);
    }

    std::vector<std::string> writtenNames() const {
        std::vector<std::string> names;
        for (const auto& write : writes) {
            names.push_back(write.first);
        }
        return names;
    }
};

} // namespace qov::parameter::test
