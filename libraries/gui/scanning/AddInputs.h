#pragma once

// Record fields as named equation inputs: numbers as quantities in the field's unit,
// integers as unitless quantities, flags as flags, enums by name. Writing never replaces a
// name already present, so the first record written wins.

#include "core/parameter/RecordReader.h"
#include "core/parameter/Value.h"

#include <map>
#include <string>

namespace qov {
struct DisplayControls;
struct Probe;
struct UserControlsCalc;
} // namespace qov

namespace qov::parameter {

using InputMap = std::map<std::string, ValueVariant>;

/// The skip predicate sees top-level field indices only.
template <class R>
void addInputs(InputMap& inputs, const R& record, const std::string& prefix,
               SkipPredicate skip = nullptr);

extern template void addInputs<UserControlsCalc>(InputMap&, const UserControlsCalc&,
                                                 const std::string&, SkipPredicate);
extern template void addInputs<DisplayControls>(InputMap&, const DisplayControls&,
                                                const std::string&, SkipPredicate);
extern template void addInputs<Probe>(InputMap&, const Probe&, const std::string&, SkipPredicate);

/// The name used where the defaults are spoken of.
template <class R>
void addDefaults(InputMap& inputs, const R& record, const std::string& prefix,
                 SkipPredicate skip = nullptr) {
    addInputs(inputs, record, prefix, skip);
}

/// The quantity a value holds; text and flags fail with the retrieval error.
const Quantity& getQuantity(const ValueVariant& value);

} // namespace qov::parameter
