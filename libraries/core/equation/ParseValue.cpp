/*
 * Turns literal text into an equation value by trying the fixed words first, then a quantity, and
 * keeping whatever is left as text; the reverse reading accepts only a text.
 */
#include "core/equation/ParseValue.h"

#include "core/enums/Names.h"
#include "core/enums/types/ParameterEnums.h"

#include <cmath>
#include <stdexcept>

namespace qov::parameter {

equation::Value parseValue(std::string_view text) {
    if (text == "pi") {
        return Quantity(M_PI);
    }
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    // A failed parse is no error here: the text falls through to the string case.
    if (auto quantity = Quantity::parse(text)) {
        return *quantity;
    }
    return std::string(text);
}

const std::string& asEquation(const equation::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    // The variant's kinds stand in the order of the parameter types.
    throw std::runtime_error(
        "Attempt to retrieve parameter 'equation' as type string when type is " +
        enums::toString(static_cast<Type>(value.index())));
}

} // namespace qov::parameter
