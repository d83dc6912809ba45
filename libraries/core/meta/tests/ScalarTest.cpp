/*
 * Tests how single YAML values are read into typed fields and written back, mostly without a
 * record around them. Reading takes an optional unit and an optional walker: a constant goes into
 * the value, while an equation goes to the walker and leaves the value alone. Writing reverses
 * this, and an equation held by the walker takes precedence over the value. The read, readError
 * and write templates wrap these calls, so most cases reduce to comparing texts.
 */
#include "core/meta/Codec.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/QuantityException.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>

namespace qov::meta {
namespace {

// clang-format off
QOV_ENUM(Shade,
    ((light, "light"))
    ((dark, "dark")))
// clang-format on

using qov::test::errorOf;

/// Reads `text` into a T with the codec's scalar reader, without a walker.
template <class T>
T read(const std::string& text, Units units = boost::none) {
    // Value-initialisation gives numbers a defined zero before the reader runs.
    T value{};
    decodeValue(value, YAML::Node(text), units, nullptr);
    return value;
}

template <class T>
std::string readError(const std::string& text, Units units = boost::none) {
    return errorOf([&] { read<T>(text, units); });
}

// Infinity and NaN use the YAML spellings with a leading dot. 8-bit types are read as numbers, not
// as characters. With no walker a text field keeps braces literally, while a number field refuses
// them.
TEST(ReadScalar, constantsWithoutUnit) {
    EXPECT_EQ(read<double>("1e3"), 1000.0);
    EXPECT_EQ(read<double>("-.5"), -0.5);
    EXPECT_EQ(read<double>(".inf"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(read<double>(".nan")));
    EXPECT_EQ(read<int>("-17"), -17);
    EXPECT_EQ(read<int>("+17"), 17);
    EXPECT_EQ(read<std::uint8_t>("255"), 255);
    EXPECT_EQ(read<std::int8_t>("-128"), -128);
    EXPECT_EQ(read<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(read<bool>("yes"));
    EXPECT_FALSE(read<bool>("False"));
    EXPECT_EQ(read<Shade>("dark"), Shade::dark);
    EXPECT_EQ(read<std::string>("{not an equation without a walker}"),
              "{not an equation without a walker}");
    EXPECT_EQ(read<Quantity>("3 MHz"), Quantity(3, UnitType::MHz));
}

// Integers are truncated after conversion, so 1500 µs becomes 1 ms. A boolean with a unit is true
// for a nonzero quantity.
TEST(ReadScalar, constantsWithUnit) {
    EXPECT_EQ(read<double>("2cm", UnitType::mm), 20.0);
    EXPECT_EQ(read<std::uint16_t>("1500 µs", UnitType::ms), 1);
    EXPECT_EQ(read<std::uint64_t>("16384 bytes", UnitType::bytes), 16384u);
    EXPECT_TRUE(read<bool>("2 ms", UnitType::ms));
}

TEST(ReadScalar, refusedConstants) {
    // The wording depends on where reading stops. An 8-bit field reads a wider number first and
    // fails in the cast, so 300 is a failed conversion; 70000 for a uint16 is refused by the
    // parser itself. With a unit, 2 s becomes 2000 ms and then overflows a uint8. An integer
    // lacking its unit is unparsable, but a double lacking it fails in the conversion.
    const struct {
        std::string error;
        const char* expected;
    } cases[] = {
        {readError<double>("12 mm"), "Cannot parse '12 mm' as equation or double"},
        {readError<double>("20", UnitType::mm), "Cannot convert from unitless to mm"},
        {readError<double>("2 s", UnitType::mm), "Cannot convert from s to mm"},
        {readError<double>("abc", UnitType::mm), "Could not parse constant value: 'abc'"},
        {readError<std::uint8_t>("300"),
         "Failed to convert 300 to uint8: bad numeric conversion: positive overflow"},
        {readError<std::uint8_t>("-1"),
         "Failed to convert -1 to uint8: bad numeric conversion: negative overflow"},
        {readError<std::uint8_t>("2 s", UnitType::ms),
         "Failed to convert 2000 to uint8: bad numeric conversion: positive overflow"},
        {readError<std::uint8_t>("5.5ms", UnitType::ms), "Could not parse constant value: '5.5ms'"},
        {readError<std::uint8_t>("60", UnitType::dB), "Could not parse constant value: '60'"},
        {readError<std::uint8_t>("1.5"), "Cannot parse '1.5' as equation or uint8"},
        {readError<std::uint16_t>("70000"), "Cannot parse '70000' as equation or uint16"},
        {readError<std::uint16_t>("-1"), "Cannot parse '-1' as equation or uint16"},
        {readError<std::uint32_t>("1e3"), "Cannot parse '1e3' as equation or uint32"},
        {readError<int>("99999999999"), "Cannot parse '99999999999' as equation or int32"},
        {readError<std::uint64_t>("-1 bytes", UnitType::bytes),
         "Failed to convert -1 to uint64: bad numeric conversion: negative overflow"},
        {readError<bool>("maybe"), "Cannot parse 'maybe' as equation or boolean"},
        {readError<Quantity>("3 parsecs"), "Could not parse constant value: '3 parsecs'"},
        {readError<double>("{depth} * 2", UnitType::mm),
         "Equation '{depth} * 2' cannot be added to a null list of equations."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error, c.expected);
    }
    EXPECT_EQ(readError<Shade>("pale").rfind("Unrecognized Shade: 'pale'; valid values are: ", 0),
              0u);
}

TEST(ReadScalar, plainNumbersIgnoreTheGlobalLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The previous global locale is restored below, since other tests in the process share it.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(read<double>("2.5"), 2.5);
    EXPECT_EQ(read<double>("2.5e-1 mm", UnitType::mm), 0.25);
    std::locale::global(previous);
}

TEST(ReadScalar, equationAttachesToTheWalkerAndLeavesTheField) {
    // The accessor maps a parent pointer to the field; the identity function makes the walker
    // stand for the value itself.
    Walker<double> walker([](void* p) { return p; });
    double value = 7.0;
    // False means that an equation was attached and no constant was stored, so a caller must not
    // go on to treat the value as read.
    EXPECT_FALSE(readValueOrEquation(value, YAML::Node("{depth} * 2"), UnitType::mm, &walker));
    EXPECT_EQ(value, 7.0);
    ASSERT_TRUE(walker.hasEquation());
    EXPECT_EQ(*walker.equationText(), "{depth} * 2");
    EXPECT_TRUE(walker.forcedUnits == UnitType::mm);

    Walker<std::string> text([](void* p) { return p; });
    std::string label = "old";
    readScalarOrEquation(label, YAML::Node("{name}"), boost::none, &text);
    EXPECT_EQ(label, "old");
    EXPECT_TRUE(text.hasEquation());

    // A syntax error leaves the earlier equation in place.
    EXPECT_THROW(walker.setEquation(UnitType::cm, "{a} & {b}"), std::runtime_error);
    EXPECT_EQ(*walker.equationText(), "{depth} * 2");
    EXPECT_TRUE(walker.forcedUnits == UnitType::mm);
}

TEST(ReadScalar, invalidNodeIsTheLibrarysError) {
    // The node is const because looking up a missing key in a const node gives an invalid node,
    // whose use throws InvalidNode.
    const YAML::Node map = YAML::Load("a: 1");
    EXPECT_THROW(read<double>(""), std::runtime_error);
    double value = 0;
    EXPECT_THROW(
        decodeValue(value, map["missing"], boost::none, static_cast<Walker<double>*>(nullptr)),
        YAML::InvalidNode);
}

template <class T>
std::string write(const T& value, Units units = boost::none, const FetchNode* walker = nullptr) {
    YAML::Node node;
    encodeValue(node, value, units, walker);
    return node.Scalar();
}

TEST(WriteScalar, valuesAndEquations) {
    EXPECT_EQ(write(0.1, UnitType::mm), "0.10000000000000001 mm");
    EXPECT_EQ(write(std::uint8_t{200}), "200");
    EXPECT_EQ(write(std::int16_t{-3}, UnitType::dB), "-3 dB");
    EXPECT_EQ(write(true), "true");
    EXPECT_EQ(write(Shade::dark), "dark");
    EXPECT_EQ(write(Quantity(40, UnitType::ms)), "40 ms");
    EXPECT_EQ(errorOf([] { write(static_cast<Shade>(-1)); }), "Unrecognized Shade: -1");

    Walker<double> walker([](void* p) { return p; });
    walker.setEquation(UnitType::mm, "{depth} * 2");
    EXPECT_EQ(write(5.0, UnitType::mm, &walker), "{depth} * 2");
}

TEST(WriteScalar, everyDoubleReadsBack) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values are compared exactly, which relies on the 17 digits written: 1.0 / 3 needs all of
    // them. Infinities must be written in a form the reader accepts, with and without a unit.
    for (const double value : {0.1, -0.0, 1e300, 1e-300, 1.0 / 3, inf, -inf}) {
        EXPECT_EQ(read<double>(write(value)), value) << write(value);
        EXPECT_EQ(read<double>(write(value, UnitType::mm), UnitType::mm), value);
    }
    EXPECT_EQ(read<double>(write(5e-324)), 5e-324);
    // NaN is unequal to itself, so it needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(read<double>(write(std::nan("")))));
}

TEST(WriteScalar, walkerAliasesOfTheCodec) {
    std::vector<std::string> texts;
    Walker<std::vector<std::string>> walker([](void* p) { return p; });
    // The equation leaves an empty string in the list as placeholder. Encoding needs the same
    // walker to put "{b}" back in that place, and the quotes in the output keep YAML from reading
    // it as a map.
    Walker<std::vector<std::string>>::decode(texts, YAML::Load("[a, '{b}']"), boost::none, &walker);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", ""}));
    YAML::Node node;
    EXPECT_TRUE(Walker<std::vector<std::string>>::encode(node, texts, boost::none, &walker));
    YAML::Emitter out;
    out << YAML::Flow << node;
    EXPECT_STREQ(out.c_str(), "[a, \"{b}\"]");
}

TEST(WriteScalar, textHelpers) {
    YAML::Node map;
    // The entries are given out of order and come out sorted by name.
    encodeMap(map, {{"b", true}, {"a", Quantity(2, UnitType::cm)}, {"c", std::string("x")}});
    YAML::Emitter out;
    out << YAML::Flow << map;
    EXPECT_STREQ(out.c_str(), "{a: 2 cm, b: true, c: x}");

    YAML::Node sequence;
    // False reports that there was nothing to write. The same node then takes two items and has
    // size 2, so the empty call added none.
    EXPECT_FALSE(encodeSequence(sequence, std::vector<std::string>{}));
    EXPECT_TRUE(encodeSequence(sequence, std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(sequence.size(), 2u);

    YAML::Node parent;
    // The result refers to the child inside the parent, so assigning to it changes the parent.
    encodeChild(parent, "k") = "v";
    EXPECT_EQ(parent["k"].Scalar(), "v");
}

} // namespace
} // namespace qov::meta
