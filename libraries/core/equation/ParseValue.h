#pragma once

#include "core/equation/ValueVariants.h"

#include <string>
#include <string_view>

namespace qov::parameter {

/// "pi", "true" and "false" (exact), a quantity that Quantity::parse accepts, else the text
/// itself. Reads only the view; never fails.
equation::Value parseValue(std::string_view text);

/// The text that an equation gave; a quantity or a flag fails with "Attempt to retrieve
/// parameter 'equation' as type string when type is quantity" (or "boolean").
const std::string& asEquation(const equation::Value& value);

} // namespace qov::parameter
