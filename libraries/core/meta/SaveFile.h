#pragma once

#include <string>
#include <string_view>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {

/// Replaces the file at `path` with `text`: written to a temporary file beside it, then
/// renamed over it, so that the old file survives every failure. Failures throw
/// std::runtime_error naming the path.
void saveText(const std::string& path, std::string_view text);

/// Emits the node to memory first, then saves it as saveText does.
void saveYaml(const std::string& path, const YAML::Node& node);

} // namespace qov::meta
