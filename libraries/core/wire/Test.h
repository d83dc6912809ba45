#pragma once

// Scanner self-tests, and the element-test data that a frame may carry (image/FrameElements.h).

#include "core/enums/types/TestEnums.h"
#include "core/image/FrameElements.h"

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

bool operator==(const Run& a, const Run& b);
bool operator!=(const Run& a, const Run& b);
bool operator==(const Result& a, const Result& b);
bool operator!=(const Result& a, const Result& b);

} // namespace qov::test
