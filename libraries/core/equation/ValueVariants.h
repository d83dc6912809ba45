#pragma once

// The variant types of equation values, named in one place.

#include "core/units/Quantity.h"

#include <map>
#include <string>
#include <variant>

namespace qov::equation {

/// An input, constant or result: a text, a quantity or a flag.
using Value = std::variant<std::string, Quantity, bool>;
/// What a lookup answers for a name; std::monostate means the input is absent.
using Lookup = std::variant<std::monostate, std::string, Quantity, bool>;
using Inputs = std::map<std::string, Value>;

} // namespace qov::equation
