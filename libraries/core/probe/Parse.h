#pragma once

// Probe definitions from YAML: the merged definition (and adapter) document decoded through
// the record codec, then range-checked as a whole, so that a part left out fails its first
// minimum just as a wrong value does.

#include "core/probe/Probe.h"

#include <string>

namespace YAML {
class Node;
}

namespace qov::probe {

Probe parseProbe(const YAML::Node& node);
Probe parseProbe(const std::string& text);

} // namespace qov::probe
