#pragma once

// The data type of a stream that line formation delivers in a sample format.

#include "core/enums/types/SequenceEnums.h"

#include <cstdint>

namespace qov::sequence {

/// A `qov::DataType` value; -1 for a value outside the sample formats.
std::int32_t dataTypeOf(IoType type);

} // namespace qov::sequence
