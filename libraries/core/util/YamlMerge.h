#pragma once

#include <string>
#include <vector>

namespace YAML {
class Node;
}

// Several YAML documents combined into one before they are decoded, so that a data set can be
// spread over files. Only maps merge: new keys are added, null values are replaced, sequences
// are appended to, and maps take new keys one level down; anything else is a conflict.
namespace qov {

/// Merges source into target; source is copied, never shared or changed. Throws
/// std::runtime_error on a conflict, leaving target with what was merged before it.
void mergeYaml(YAML::Node& target, const YAML::Node& source);

/// Parses each text as a YAML document and merges them in list order.
YAML::Node parseAndMergeYaml(const std::vector<std::string>& texts);
YAML::Node parseAndMergeYaml(const std::vector<const char*>& texts);

/// Loads each file as a YAML document and merges them in list order.
YAML::Node loadAndMergeYamlFiles(const std::vector<std::string>& paths);

/// Other names of parseAndMergeYaml and loadAndMergeYamlFiles.
YAML::Node mergeYamlTexts(const std::vector<std::string>& texts);
YAML::Node mergeYamlFiles(const std::vector<std::string>& paths);

} // namespace qov
