#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The kind of YAML document a parse request concerns.
QOV_ENUM(ParserSection,
    ((blocks, "blocks"))
    ((sequences, "sequences"))
    ((script, "script"))
    ((probe, "probe"))
    ((parameters, "parameters")))

// clang-format on

} // namespace qov
