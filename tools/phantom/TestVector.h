#pragma once

// Test data as the simulated scanner reads it: "info.yml" describing one section of raw
// 8-bit frames, the frame files beside it, and the same folder as a zip archive for an
// upload into the scanner's test vector memory.

#include "core/image/ImageInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov::phantom {

/// Writes "info.yml" and "frames/NNN.raw" into `folder` (created when missing) for frames
/// described by `info` (uncompressed) of stream `streamId`; answers the relative names.
std::vector<std::string> writeTestData(const std::string& folder, ImageInfo info,
                                       std::uint32_t streamId,
                                       const std::vector<std::vector<std::uint8_t>>& frames);

/// The folder's files, under their relative names, as a zip archive at `archive`.
void zipTestData(const std::string& folder, const std::vector<std::string>& names,
                 const std::string& archive);

} // namespace qov::phantom
