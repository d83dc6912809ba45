#pragma once

// What a test needs of the machine (a peer tool, a GL context) may be missing on a
// developer's machine, where the test skips. Under CI, or when the test command runs it,
// a missing need is a fault of the set-up and fails the test by name.
// Header-only: include it without linking the area.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace qov::test {

/// True when skipping for a missing tool would hide a broken set-up.
inline bool needsAreRequired() {
    for (const char* name : {"CI", "QOV_REQUIRE_TEST_NEEDS"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && std::string_view(value) != "0") {
            return true;
        }
    }
    return false;
}

} // namespace qov::test

/// Skips the running test for `why`, or fails it when needs are required (see above).
#define QOV_SKIP_UNLESS_REQUIRED(why)                                                              \
    if (::qov::test::needsAreRequired()) {                                                         \
        FAIL() << (why) << " (required: CI or QOV_REQUIRE_TEST_NEEDS is set)";                     \
    } else                                                                                         \
        GTEST_SKIP() << (why)
