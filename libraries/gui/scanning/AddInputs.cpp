/*
 * Collects the fields of a record as named equation inputs, through a callback that writeRecord
 * calls with each name and value.
 */
#include "gui/scanning/AddInputs.h"

#include "core/display/DisplayControls.h"
#include "core/parameter/RecordWriter.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"

#include <variant>

namespace qov::parameter {

template <class R>
void addInputs(InputMap& inputs, const R& record, const std::string& prefix, SkipPredicate skip) {
    detail::writeRecord(
        record,
        [&inputs](const std::string& name, const ValueVariant& value, ChangingUnits) {
            // emplace does nothing when the name exists, so callers must add the record that takes
            // precedence first.
            inputs.emplace(name, value);
        },
        prefix, skip);
}

// The template's body is visible only here, so another record type needs its own instantiation to
// link.
template void addInputs<UserControlsCalc>(InputMap&, const UserControlsCalc&, const std::string&,
                                          SkipPredicate);
template void addInputs<DisplayControls>(InputMap&, const DisplayControls&, const std::string&,
                                         SkipPredicate);
template void addInputs<Probe>(InputMap&, const Probe&, const std::string&, SkipPredicate);

const Quantity& getQuantity(const ValueVariant& value) {
    if (const auto* quantity = std::get_if<Quantity>(&value)) {
        return *quantity;
    }
    static const std::string wanted = "quantity";
    // throwWrongType must not return, as no value follows it.
    throwWrongType("equation", wanted, typeName(value));
}

} // namespace qov::parameter
