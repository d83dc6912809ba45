#pragma once

#include <map>
#include <string>

namespace qov::parameter {

/// The parameter map that goes with a script: parameter name to value text; names and
/// texts are copied, never interpreted.
using Map = std::map<std::string, std::string>;

} // namespace qov::parameter
