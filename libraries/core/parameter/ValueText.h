#pragma once

#include "core/meta/FetchNode.h"
#include "core/parameter/Value.h"

#include <string>

namespace qov::parameter {

/// The text form of a value, read back by parseValue: a text unchanged, a quantity as
/// "%.17g" with its unit after one blank, a flag as "true" or "false".
inline std::string valueText(const ValueVariant& value) {
    return meta::valueToText(value);
}

} // namespace qov::parameter
