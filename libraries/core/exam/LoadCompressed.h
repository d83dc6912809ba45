#pragma once

#include <cstdint>

namespace qov::exam {

/// How stored frames are loaded: `decode` turns JPEG and PNG frames into raw samples; any
/// other value hands out the bytes as stored.
enum class LoadCompressed : std::int32_t { stored = 0, decode = 1 };

} // namespace qov::exam
