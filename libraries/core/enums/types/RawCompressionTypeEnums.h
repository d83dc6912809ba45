#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The compression in which the scanner is asked to deliver raw data.
QOV_ENUM(RawCompressionType,
    ((bzip2, "bzip2"))
    ((lzop, "lzop"))
    ((sevenZip, "7zip"))
    ((zip, "zip")))

// clang-format on

} // namespace qov
