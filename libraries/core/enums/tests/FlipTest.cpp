/*
 * Converts Flip values to names and back, and checks that a failure in either direction throws an
 * error naming the type and the refused input.
 */
#include "core/enums/Names.h"
#include "core/enums/types/FlipEnums.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(Flip, NamesBothWays) {
    EXPECT_EQ(enums::fromString<Flip>("vertical"), Flip::vertical);
    EXPECT_EQ(enums::toString(Flip::both), "both");
    // Only the start of the message is compared, because the names come from an unordered map in
    // no fixed order.
    EXPECT_EQ(test::errorOf([] {
                  enums::fromString<Flip>("upside down");
              }).rfind("Unrecognized Flip: 'upside down'; valid values are: ", 0),
              0u);
    EXPECT_EQ(test::errorOf([] { enums::toString(static_cast<Flip>(4)); }), "Unrecognized Flip: 4");
}

} // namespace
} // namespace qov
