#pragma once

// Scanner self-tests and the element-test data that a frame may carry.

#include "core/enums/types/Test.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov::test {

struct Run {
    Type type = static_cast<Type>(-1);
    /// Carried unchanged.
    std::vector<double> arguments;
};

struct Result {
    Type type = static_cast<Type>(-1);
    Status status = static_cast<Status>(-1);
    std::string message;
};

/// Carried unchanged; the two lists need not have the same length.
struct Elements {
    std::vector<double> values;
    std::vector<std::uint8_t> codes;
    bool flag = false;
};

bool operator==(const Run& a, const Run& b);
bool operator!=(const Run& a, const Run& b);
bool operator==(const Result& a, const Result& b);
bool operator!=(const Result& a, const Result& b);
bool operator==(const Elements& a, const Elements& b);
bool operator!=(const Elements& a, const Elements& b);

} // namespace qov::test
