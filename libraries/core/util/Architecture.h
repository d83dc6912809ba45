#pragma once

#include <boost/optional.hpp>

#include <cstdint>

class QString;

namespace qov::version {

/// The scanner boot image a scanner runs.
enum class ArchType : std::int32_t {
    bit32 = 0,
    bit64 = 1,
};

/// The boot image that a scanner of this version runs: three dot-separated parts whose first
/// is 0 or 1 (32-bit) or 2 (64-bit); anything else has none.
boost::optional<ArchType> archOfVersion(const QString& version);

} // namespace qov::version
