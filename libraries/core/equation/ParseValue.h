#pragma once

#include "core/equation/Value.h"

#include <string_view>

namespace qov::parameter {

/// "pi", "true" and "false" (exact), a quantity that Quantity::parse accepts, else the text
/// itself. Reads only the view; never fails.
equation::Value parseValue(std::string_view text);

} // namespace qov::parameter
