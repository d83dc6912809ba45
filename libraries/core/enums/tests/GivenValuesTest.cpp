// Members whose values do not run 0..N-1: single bits, sparse and negative values, an enum
// declared elsewhere that only gains its table, and a table that gives one value twice.

#include "core/enums/Names.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <string>

namespace qov::enums {
namespace {

using test::errorOf;

QOV_ENUM_VALUES(Sparse, ((minus, -5, "minus"))((zero, 0, "zero"))((big, 1000000, "big")))

enum class Plain { first = 3, second = 7 };
QOV_ENUM_NAMES(Plain, ((second, "second"))((first, "first")))

// Not something a table should do: the later row names the value.
QOV_ENUM_VALUES(Twice, ((a, 1, "a"))((b, 2, "b"))((c, 1, "c")))

TEST(GivenValues, ValuesAreFoundWhereverTheyLie) {
    using process::OnScreenDisplay;
    EXPECT_EQ(toString(OnScreenDisplay::temperature), "temperature");
    EXPECT_EQ(fromString<OnScreenDisplay>("frame rate"), OnScreenDisplay::frameRate);
    for (int missing : {0, 3, 5, 64, -1, 31}) {
        EXPECT_FALSE(tryToString(static_cast<OnScreenDisplay>(missing))) << missing;
    }
    EXPECT_EQ(errorOf([] { toString(static_cast<OnScreenDisplay>(0)); }),
              "Unrecognized OnScreenDisplay: 0");

    EXPECT_EQ(toString(Sparse::minus), "minus");
    EXPECT_EQ(toString(Sparse::big), "big");
    EXPECT_EQ(fromString<Sparse>("zero"), Sparse::zero);
    for (int missing : {-6, -4, 1, 999999, 1000001}) {
        EXPECT_FALSE(tryToString(static_cast<Sparse>(missing))) << missing;
    }

    // Table order, not value order, is the order of values().
    const auto plain = values<Plain>();
    EXPECT_EQ(plain[0], Plain::second);
    EXPECT_EQ(plain[1], Plain::first);
    EXPECT_EQ(toString(Plain::first), "first");
    EXPECT_EQ(fromString<Plain>("second"), Plain::second);
    EXPECT_EQ(errorOf([] { toString(static_cast<Plain>(0)); }), "Unrecognized Plain: 0");
}

TEST(GivenValues, ARepeatedValueIsNamedByItsLaterRow) {
    EXPECT_EQ(toString(Twice::a), "c");
    EXPECT_FALSE(tryFromString<Twice>("a"));
    EXPECT_EQ(fromString<Twice>("c"), Twice::a);
    EXPECT_EQ(fromString<Twice>("b"), Twice::b);
    const std::string message = errorOf([] { fromString<Twice>("a"); });
    EXPECT_EQ(message.find("'a'", message.find("valid values")), std::string::npos) << message;
}

} // namespace
} // namespace qov::enums
