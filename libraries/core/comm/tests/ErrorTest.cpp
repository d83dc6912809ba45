/*
 * Pins the text and the numeric codes of driver errors, so that a change to either shows up here.
 */
#include "core/comm/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace qov::driver {
namespace {

TEST(DriverError, TextIsTheCodeNameThenTheMessageInParentheses) {
    const struct {
        std::int32_t code;
        const char* message;
        const char* text;
    } cases[] = {
        {0, "", "Port is closed ()"},
        {1, "boom", "Exception ocurred (boom)"},
        {2, "abc", "Operation timed out (abc)"},
        {3, "refused", "Operation failed (refused)"},
        {4, "", "Cancelled by user ()"},
        {5, "x", "Unknown error (x)"},
        {-1, "", "Unknown error ()"},
    };
    // The cast lets the table hold a number such as -1, which must yield the same text as 5. The
    // code is printed on failure to identify the row.
    for (const auto& c : cases) {
        EXPECT_EQ(toString(Error(static_cast<ErrorType>(c.code), c.message)), c.text) << c.code;
    }
}

TEST(DriverError, CancelValueHasCodeFourAndNoMessage) {
    const Error error = cancelledError();
    EXPECT_EQ(error.code, ErrorType::cancelled);
    // Checks the number itself, which a renumbered enum would change unnoticed by the comparison
    // above.
    EXPECT_EQ(static_cast<int>(error.code), 4);
    EXPECT_TRUE(error.message.empty());
}

} // namespace
} // namespace qov::driver
