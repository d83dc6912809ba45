/*
 * Pins the exact range-error texts for points and the decoding of needle positions from YAML. The
 * range cases go through checkError, which turns a thrown message, or its absence, into a string
 * to compare.
 */
#include "core/prescan/Point.h"
#include "core/meta/Codec.h"
#include "core/prescan/NeedlePos.h"
#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace qov {
namespace {

using qov::test::errorOf;

std::string checkError(const prescan::Point& p) {
    return errorOf([&] { meta::checkRanges(p); });
}

TEST(PrescanPoint, BoundsAreInclusiveAndLineIsCheckedFirst) {
    EXPECT_EQ(checkError({-10000, 10000}), "no error");
    EXPECT_EQ(checkError({20000, 0}), "Value 20000 for line is greater than max of 10000");
    EXPECT_EQ(checkError({-10000.5, 0}), "Value -10000.5 for line is less than min of -10000");
    EXPECT_EQ(checkError({0, 10001}), "Value 10001 for sample is greater than max of 10000");
    // Both coordinates are out of range here; only the line is reported because the first
    // violation ends the check.
    EXPECT_EQ(checkError({20000, -20000}), "Value 20000 for line is greater than max of 10000");
    // NaN has to be rejected, and the expected text pins that it fails against the minimum, not
    // the maximum.
    EXPECT_EQ(checkError({0, std::nan("")}), "Value nan for sample is less than min of -10000");
}

TEST(NeedlePos, ReadsFromItsFileForm) {
    NeedlePos needle;
    meta::decodeRecord(needle, YAML::Load("{start: {line: 1.5, sample: 20}, "
                                          "end: {line: -3, sample: 4000}}"));
    EXPECT_EQ(needle, (NeedlePos{{1.5, 20}, {-3, 4000}}));
    // A difference in the last of the four coordinates alone must make the positions unequal.
    EXPECT_NE(needle, (NeedlePos{{1.5, 20}, {-3, 4001}}));

    EXPECT_THAT(errorOf([] {
                    NeedlePos n;
                    meta::decodeRecord(n, YAML::Load("{start: {line: 1, sample: 2}}"));
                }),
                ::testing::HasSubstr("Missing node 'end'"));
    // Decoding itself applies the limits of the nested points, without a separate checkRanges
    // call.
    EXPECT_THAT(errorOf([] {
                    NeedlePos n;
                    meta::decodeRecord(n, YAML::Load("{start: {line: 1, sample: 2}, "
                                                     "end: {line: 10000.5, sample: 0}}"));
                }),
                ::testing::HasSubstr("Value 10000.5 for line is greater than max of 10000"));
}

} // namespace
} // namespace qov
