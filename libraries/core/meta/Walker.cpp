/*
 * Reads an equation result as the kind a walker's field needs, and throws an error naming the
 * stored kind when a quantity or flag was expected but not found.
 */
#include "core/meta/Walker.h"

#include "core/enums/types/ParameterEnums.h"
#include "core/equation/ParseValue.h"

#include <stdexcept>

namespace qov::meta {

namespace {

/// "string", "quantity" or "boolean": the parameter type names, in the variant's order.
const std::string& kindName(const equation::Value& value) {
    // The cast relies on parameter::Type numbering its values like the variant's alternatives;
    // reordering either one would make the messages name the wrong kind.
    return enums::toString(static_cast<parameter::Type>(value.index()));
}

} // namespace

namespace detail {

// Returns a reference into `value`, so it must not outlive it.
const Quantity& quantityResult(const equation::Value& value) {
    if (const auto* quantity = std::get_if<Quantity>(&value)) {
        return *quantity;
    }
    throw std::runtime_error("Attempt to retrieve parameter as quantity  when stored type is " +
                             kindName(value));
}

bool flagResult(const equation::Value& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    throw std::runtime_error(
        "Attempt to retrieve parameter 'equation' as type boolean when type is " + kindName(value));
}

const std::string& textResult(const equation::Value& value) {
    return parameter::asEquation(value);
}

void throwNoTarget() {
    throw std::runtime_error("Attempt to store an equation result into an empty optional");
}

} // namespace detail

} // namespace qov::meta
