#pragma once

// Presets and the lists that go with them, as YAML documents. Files are saved through a
// temporary file, so a failed save keeps the old file and throws naming the path.

#include "core/parameter/ContextInfo.h"
#include "core/parameter/Definitions.h"

#include <string>
#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::parameter {

/// A preset: "params" (value texts, kept verbatim) and "definitions".
Definitions parseDefinitions(const YAML::Node& node);

std::vector<ContextInfo> loadContextList(const std::string& path);
void saveContextList(const std::vector<ContextInfo>& list, const std::string& path);

std::vector<Info> loadDefinitionList(const std::string& path);
void saveDefinitionList(const std::vector<Info>& list, const std::string& path);

/// Names to value texts, as a YAML map.
void saveParamsMap(const Map& params, const std::string& path);

} // namespace qov::parameter
