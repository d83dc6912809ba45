/*
 * Checks that errorWithText yields an exception whose what() is the prefix followed by the QString
 * as UTF-8, or the bare prefix for a null string.
 */
#include "gui/file/ErrorWithText.h"

#include <gtest/gtest.h>

namespace qov::file {
namespace {

TEST(ErrorWithText, AppendsTheTextInUtf8) {
    EXPECT_STREQ(
        errorWithText("gwavi_open failed for file at ", QString::fromUtf8("/tmp/M\u00fcller.avi"))
            .what(),
        "gwavi_open failed for file at /tmp/M\xc3\xbcller.avi");
    EXPECT_STREQ(qov::errorWithText("empty: ", QString()).what(), "empty: ");
}

} // namespace
} // namespace qov::file
