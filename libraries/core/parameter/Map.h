#pragma once

// The text form of a parameter set: what presets hold and what goes with a script.

#include <map>
#include <string>

namespace qov::parameter {

/// Parameter name to value text; names and texts are copied, never interpreted.
using Map = std::map<std::string, std::string>;

} // namespace qov::parameter
