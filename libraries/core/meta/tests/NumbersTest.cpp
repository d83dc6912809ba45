/*
 * Pins down the exact results and error texts of the number helpers: formatting, parsing with
 * units, narrowing casts, range checks, error builders and type names. Failing calls run inside
 * errorOf, which hands back the exception's message, or "no error" when nothing is thrown, so a
 * whole text can be compared with EXPECT_EQ. The helpers build on each other: a parsed quantity is
 * converted to the wanted unit and then narrowed, and its error text shows the converted number.
 * Changing the wording of a message therefore breaks tests here and in the tests of the producer
 * and the codec.
 */
#include "core/meta/Numbers.h"
#include "core/meta/Range.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/QuantityException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>

namespace qov::meta {
namespace {

using ::testing::HasSubstr;

using qov::test::errorOf;

// A text counts as an equation when it holds at least one brace pair and its braces are balanced
// without nesting. "{a}}" fails on the surplus closing brace and "{{a}}" on the nesting, while an
// empty pair "{}" is enough.
TEST(IsEquation, braceRules) {
    const struct {
        const char* text;
        bool equation;
    } cases[] = {
        {"{gain} * 2", true}, {"{a}{b}", true}, {"{}", true},          {"40ms", false},
        {"a}", false},        {"{a", false},    {"{{a}}", false},      {"}{", false},
        {"a}{b", false},      {"", false},      {"x ? {a} : 2", true}, {"{a}}", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEquation(c.text), c.equation) << c.text;
    }
}

// Seventeen significant digits are enough to bring a double back unchanged, at the price of texts
// such as 2.0000000000000002e-05 for 2e-05. Integers go through formatWithUnits instead: the
// largest uint64 would be rounded if it passed through a double, and a uint8 must print as a
// number, not as a character.
TEST(FormatNumber, seventeenDigitsAndUnit) {
    EXPECT_EQ(formatNumber(0.1), "0.10000000000000001");
    EXPECT_EQ(formatNumber(40, UnitType::ms), "40 ms");
    EXPECT_EQ(formatNumber(2e-05), "2.0000000000000002e-05");
    EXPECT_EQ(formatNumber(0.1, UnitType::mm), "0.10000000000000001 mm");
    EXPECT_EQ(formatWithUnits(std::uint8_t{200}, UnitType::dB), "200 dB");
    EXPECT_EQ(formatWithUnits(std::int16_t{-5}), "-5");
    EXPECT_EQ(formatWithUnits(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

/// A locale that writes "1,5": the application may install one for the whole process.
struct CommaDecimals : std::numpunct<char> {
    // With these three overrides an ordinary stream would write 1234.5 as "1.234,5", so both the
    // decimal point and the digit grouping would show up in a failing comparison.
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(FormatNumber, ignoresTheGlobalLocale) {
    // The global locale belongs to the whole process, so the old one is kept and put back at the
    // end; otherwise later tests would run with decimal commas. The new locale owns the facet and
    // deletes it. EXPECT is used rather than ASSERT because a failed ASSERT would return before
    // the restore.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(formatNumber(1234.5, UnitType::mm), "1234.5 mm");
    EXPECT_EQ(errorOf([] { checkMax(1234.5, "x", 1000.0); }),
              "Value 1234.5 for x is greater than max of 1000");
    EXPECT_EQ(errorOf([] { numericCast<std::uint8_t>(1234.5); }),
              "Failed to convert 1234.5 to uint8: bad numeric conversion: positive overflow");
    std::locale::global(previous);
}

// The integer part and the unit are parsed first, then converted and truncated: 1500 µs is 1.5 ms
// and gives 1.
TEST(ParseInUnits, integersNeedAUnitAndConvert) {
    EXPECT_EQ(parseIntegerInUnits("2cm", UnitType::mm), 20);
    EXPECT_EQ(parseIntegerInUnits(" 5mm ", UnitType::mm), 5);
    EXPECT_EQ(parseIntegerInUnits("1500 µs", UnitType::ms), 1);
    EXPECT_EQ(parseIntegerInUnits("-3 microns", UnitType::um), -3);
    EXPECT_EQ(parseUnsignedInUnits("18446744073709551615 bytes", UnitType::bytes),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseUnsignedInUnits("2 kB", UnitType::bytes), 2000u);

    // Each text fails in the parser, before units are compared: "5.5ms" is reported as unparsable,
    // not as a time given for a length. A bare "5" fails for want of a unit, and the last number
    // does not fit in 64 bits.
    for (const char* text :
         {"5", "5.5ms", "abc", "5 parsecs", "", "ms", "+-5 mm", "99999999999999999999 mm"}) {
        EXPECT_EQ(errorOf([&] { parseIntegerInUnits(text, UnitType::mm); }),
                  std::string("Could not parse constant value: '") + text + "'");
    }
    // A well-formed quantity of the wrong kind gets past the parser and fails in the conversion,
    // with a different exception type.
    EXPECT_THROW(parseIntegerInUnits("5 s", UnitType::mm), QuantityException);
}

// The sign is accepted by the parser and refused by the cast after conversion, which is why -1 kB
// is reported as -1000. Minus zero is simply 0.
TEST(ParseInUnits, negativeIntoUnsignedFails) {
    EXPECT_EQ(errorOf([] { parseUnsignedInUnits("-1 bytes", UnitType::bytes); }),
              "Failed to convert -1 to uint64: bad numeric conversion: negative overflow");
    EXPECT_EQ(errorOf([] { parseUnsignedInUnits("-1 kB", UnitType::bytes); }),
              "Failed to convert -1000 to uint64: bad numeric conversion: negative overflow");
    EXPECT_EQ(parseUnsignedInUnits("-0 bytes", UnitType::bytes), 0u);
}

TEST(ParseInUnits, doublesNeedAUnitOfTheSameKind) {
    EXPECT_DOUBLE_EQ(parseDoubleInUnits("2cm", UnitType::mm), 20.0);
    EXPECT_DOUBLE_EQ(parseDoubleInUnits("5 mm", UnitType::cm), 0.5);
    // Unlike the integer parsers, this one accepts a number without a unit as a unitless quantity,
    // so the failure comes from the conversion and not from the parser.
    EXPECT_EQ(errorOf([] { parseDoubleInUnits("20", UnitType::mm); }),
              "Cannot convert from unitless to mm");
    EXPECT_EQ(errorOf([] { parseDoubleInUnits("2 s", UnitType::mm); }),
              "Cannot convert from s to mm");
    EXPECT_EQ(errorOf([] { parseDoubleInUnits("abc", UnitType::mm); }),
              "Could not parse constant value: 'abc'");
}

// Fractions are cut off towards zero before the range counts, so a uint8 takes values above -1 and
// below 256: 255.9 gives 255 and -0.7 gives 0, but -1.0 fails. The largest uint64 must come
// through exactly, which a detour through double would not allow.
TEST(NumericCast, rangeAndTruncation) {
    EXPECT_EQ(numericCast<std::uint8_t>(255.9), 255);
    EXPECT_EQ(numericCast<std::uint8_t>(-0.7), 0);
    EXPECT_EQ(numericCast<std::int32_t>(-2147483648.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(numericCast<std::int64_t>(std::numeric_limits<std::int64_t>::min()),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(numericCast<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());

    // The target type is a template argument and cannot be table data, so each row carries a
    // captureless lambda that converts to a plain function pointer. Messages show doubles with six
    // significant digits, hence 2.14748e+09 for 2147483648. NaN is reported as a negative
    // overflow.
    const struct {
        std::string (*run)();
        const char* message;
    } failures[] = {
        {[] { return errorOf([] { numericCast<std::uint8_t>(300.0); }); },
         "Failed to convert 300 to uint8: bad numeric conversion: positive overflow"},
        {[] { return errorOf([] { numericCast<std::uint8_t>(-1.0); }); },
         "Failed to convert -1 to uint8: bad numeric conversion: negative overflow"},
        {[] { return errorOf([] { numericCast<std::int32_t>(2147483648.0); }); },
         "Failed to convert 2.14748e+09 to int32: bad numeric conversion: positive overflow"},
        {[] { return errorOf([] { numericCast<std::int16_t>(std::int64_t{-40000}); }); },
         "Failed to convert -40000 to int16: bad numeric conversion: negative overflow"},
        {[] { return errorOf([] { numericCast<std::uint32_t>(std::int64_t{-1}); }); },
         "Failed to convert -1 to uint32: bad numeric conversion: negative overflow"},
        {[] { return errorOf([] { numericCast<std::int64_t>(~std::uint64_t{0}); }); },
         "Failed to convert 18446744073709551615 to int64: bad numeric conversion: positive "
         "overflow"},
        {[] { return errorOf([] { numericCast<std::int8_t>(std::nan("")); }); },
         "Failed to convert nan to int8: bad numeric conversion: negative overflow"},
    };
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.run(), failure.message);
    }
}

TEST(CheckRange, boundsAreInclusiveAndNonFiniteValuesFail) {
    const boost::optional<double> min = 1.0;
    const boost::optional<double> max = 128.0;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NO_THROW(checkRange(1.0, "decim", min, max));
    EXPECT_NO_THROW(checkRange(128.0, "decim", min, max));

    // The lower bound is tested first, and NaN must fail whichever bound is present: it is "less
    // than min" when there is a min, otherwise "greater than max". Infinity is not refused as
    // such, so -inf passes when only a max is given.
    const struct {
        double value;
        boost::optional<double> min, max;
        const char* message;
    } cases[] = {
        {0.5, min, max, "Value 0.5 for decim is less than min of 1"},
        {1e6, min, max, "Value 1e+06 for decim is greater than max of 128"},
        {nan, min, max, "Value nan for decim is less than min of 1"},
        {nan, boost::none, max, "Value nan for decim is greater than max of 128"},
        {inf, min, max, "Value inf for decim is greater than max of 128"},
        {-inf, min, max, "Value -inf for decim is less than min of 1"},
        {-inf, boost::none, max, "no error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { checkRange(c.value, "decim", c.min, c.max); }), c.message);
    }
}

// The 8-bit integer types are character types to a stream, so the value and the bound must be
// widened before they are printed; 200 would otherwise appear as a single raw byte.
TEST(CheckRange, eightBitValuesPrintAsNumbers) {
    EXPECT_EQ(
        errorOf([] { checkRange<std::uint8_t>(200, "decim", std::uint8_t{1}, std::uint8_t{128}); }),
        "Value 200 for decim is greater than max of 128");
    EXPECT_EQ(errorOf([] { checkMin<std::int8_t>(-100, "offset", -10); }),
              "Value -100 for offset is less than min of -10");
}

// The builders return an exception for the caller to throw, except throwMissingNode, which throws
// by itself. makeRuntimeError joins its arguments without separators, so the blank in "a1 0.5"
// comes from the ' ' argument.
TEST(ErrorBuilders, texts) {
    EXPECT_STREQ(nodeError("a", "inner").what(), "Node 'a': inner");
    EXPECT_EQ(errorOf([] { throwMissingNode("mode"); }), "Missing node 'mode'");
    EXPECT_STREQ(missingJsonValueError("id").what(), "Missing JSON value 'id'");
    EXPECT_STREQ(makeRuntimeError("a", 1, ' ', 0.5).what(), "a1 0.5");
    const char* tags[] = {"x", "y z"};
    EXPECT_STREQ(unexpectedTagError("foo", tags).what(),
                 "Node 'foo': Unexpected node, valid tags are: 'x', 'y z'");
}

// Names follow width and signedness, not the spelling of the type: unsigned long long is "uint64"
// even where std::uint64_t is a different type. Plain char is distinct from both signed char and
// unsigned char and keeps its own name.
TEST(TypeName, namesOfFieldTypes) {
    EXPECT_STREQ(typeName<std::int64_t>(), "int64");
    EXPECT_STREQ(typeName<unsigned long long>(), "uint64");
    EXPECT_STREQ(typeName<int>(), "int32");
    EXPECT_STREQ(typeName<unsigned>(), "uint32");
    EXPECT_STREQ(typeName<short>(), "int16");
    EXPECT_STREQ(typeName<unsigned short>(), "uint16");
    EXPECT_STREQ(typeName<signed char>(), "int8");
    EXPECT_STREQ(typeName<char>(), "char");
    EXPECT_STREQ(typeName<unsigned char>(), "uint8");
    EXPECT_STREQ(typeName<double>(), "double");
    EXPECT_STREQ(typeName<bool>(), "boolean");
}

} // namespace
} // namespace qov::meta
