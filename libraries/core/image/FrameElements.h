#pragma once

// The element-test data that a frame may carry in its tag.

#include <cstdint>
#include <vector>

namespace qov::test {

/// Carried unchanged; the two lists need not have the same length.
struct Elements {
    std::vector<double> values;
    std::vector<std::uint8_t> codes;
    bool flag = false;
};

bool operator==(const Elements& a, const Elements& b);
bool operator!=(const Elements& a, const Elements& b);

} // namespace qov::test
