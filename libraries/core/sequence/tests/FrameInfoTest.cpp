/*
 * Exercises how one frame block is read from YAML, evaluated and written back. The support helpers
 * build a document holding a frame "f" that is valid as it stands, and each test overrides a few
 * keys, so an error can be traced to the override. Plain values are converted and range checked
 * during the read. A value written as an equation leaves a placeholder in the parsed record and
 * its text in a tree, and produce() later evaluates it with named inputs and applies the same
 * limits. Writing takes the record and, optionally, that tree: with it equations come back as
 * text, without it the held values are written.
 */
#include "core/sequence/FrameInfo.h"

#include "core/sequence/tests/BlocksTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov::sequence {
namespace {

using test::errorOf;
using test::frameDocument;
using test::frameError;
using test::parseFrame;
using test::writtenText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// These are the tags in field order, as the unexpected-node message lists them. The message is
// compared whole, so adding, renaming or moving a frame field means changing this text too.
const char* const allFrameKeys =
    "'start', 'end', 'lines', 'decim', 'decimLPFID', 'output', 'tgc', 'start element', "
    "'end element', 'start angle', 'end angle', 'vsound', 'sync', 'focus', 'overlap', "
    "'ensemble', 'prfCfi', 'minLineDuration', 'blankLines', 'lgc', 'tgcmax', 'sldma', "
    "'duplex', 'vibro', 'acoustic mode'";

// This is the exact text for a frame that sets no more than the required keys. Key order, the
// space before a unit and the missing final newline all count, because the tests compare it with
// equality. A new required field, or a defaulted one that starts being written, breaks several
// tests here.
const char* const requiredKeysWritten = "frames:\n"
                                        "  f:\n"
                                        "    start: 1 cm\n"
                                        "    end: 10 cm\n"
                                        "    lines: 128\n"
                                        "    decim: 2\n"
                                        "    decimLPFID: 0\n"
                                        "    output: IQ\n"
                                        "    tgc: b\n"
                                        "    start element: 0\n"
                                        "    end element: 127\n"
                                        "    start angle: -45 °\n"
                                        "    end angle: 45 °\n"
                                        "    acoustic mode: b";

// The name "f" has to match the "f:" line in requiredKeysWritten, or the comparisons with that
// text fail.
Blocks oneFrame(const FrameInfo& frame) {
    Blocks blocks;
    blocks.frames["f"] = frame;
    return blocks;
}

TEST(FrameInfoTest, RequiredKeysAloneReadDefaultsAndWriteBackExactlyThemInOrder) {
    const FrameInfo frame = parseFrame();
    EXPECT_EQ(frame.start, 1.0);
    EXPECT_EQ(frame.end, 10.0);
    EXPECT_EQ(frame.lines, 128u);
    EXPECT_EQ(frame.decimLPFID, "0");
    EXPECT_EQ(frame.output, OutputType::iq);
    EXPECT_EQ(frame.startAngle, -45.0);
    EXPECT_EQ(frame.acousticMode, acoustic::Mode::b);
    EXPECT_EQ(frame.vsound, 1540.0);
    EXPECT_FALSE(frame.sync || frame.blankLines || frame.sldma);
    EXPECT_TRUE(frame.focus.empty());
    EXPECT_EQ(frame.overlap, 0u);
    // For the optionals this tests presence, not value: an ensemble holding 0 would count as set
    // and fail here.
    EXPECT_FALSE(frame.ensemble || frame.prfCfi || frame.minLineDuration || frame.lgc ||
                 frame.tgcmax || frame.duplex || frame.vibro);
    EXPECT_EQ(writtenText(oneFrame(frame)), requiredKeysWritten);

    // Null counts as absent; a default given explicitly is not written.
    const FrameInfo nulls = parseFrame({{"vsound", "1540 m/s"}, {"ensemble", "~"}, {"sync", ""}});
    // Comparing whole records shows that an explicit 1540 m/s leaves no trace of having been
    // given, so the writer cannot tell it from the default.
    EXPECT_EQ(nulls, frame);
    EXPECT_EQ(writtenText(oneFrame(nulls)), requiredKeysWritten);
    // For a required key a null is an error, since there is no default to fall back on.
    EXPECT_EQ(frameError({{"start", "~"}}), "Node 'start': Missing node 'start'");
}

// Limits are inclusive (2048 lines pass, 2049 fail) and apply after conversion to the field's
// unit: "50 mm" is checked as 5 cm, and "20kHz" fails as 20 against a maximum of 10. Some values
// fail before any limit is looked at: "-1" is no uint32, and "5" has no unit to convert to cm.
// Enum names match by exact case, so "RF" reads while "iq" does not.
TEST(FrameInfoTest, ValuesAreCheckedAgainstTheirBoundsAndUnits) {
    const struct {
        const char* key;
        const char* value;
        const char* error; // "" when accepted
    } cases[] = {
        {"lines", "2048", ""},
        {"lines", "2049", "Node 'lines': Value 2049 for lines is greater than max of 2048"},
        {"lines", "0", "Node 'lines': Value 0 for lines is less than min of 1"},
        {"lines", "-1", "Node 'lines': Cannot parse '-1' as equation or uint32"},
        {"decim", "128", ""},
        {"decim", "129", "Node 'decim': Value 129 for decim is greater than max of 128"},
        {"start", "5cm", ""},
        {"start", "50 mm", ""},
        {"start", "51cm", "Node 'start': Value 51 for start is greater than max of 50"},
        {"start", "5", "Node 'start': Cannot convert from unitless to cm"},
        {"end", "-1 cm", "Node 'end': Value -1 for end is less than min of 0"},
        {"start element", "39", ""},
        {"start element", "-100", ""},
        {"end element", "2049",
         "Node 'end element': Value 2049 for end element is greater than max of 2048"},
        {"start angle", "-90 degrees", ""},
        {"start angle", "-91 degrees",
         "Node 'start angle': Value -91 for start angle is less than min of -90"},
        {"end angle", "91°", "Node 'end angle': Value 91 for end angle is greater than max of 90"},
        {"vsound", "1540", "Node 'vsound': Cannot convert from unitless to m/s"},
        {"ensemble", "16", ""},
        {"ensemble", "17", "Node 'ensemble': Value 17 for ensemble is greater than max of 16"},
        {"ensemble", "0", "Node 'ensemble': Value 0 for ensemble is less than min of 1"},
        {"prfCfi", "2kHz", ""},
        {"prfCfi", "100 Hz", ""},
        {"prfCfi", "20kHz", "Node 'prfCfi': Value 20 for prfCfi is greater than max of 10"},
        {"prfCfi", "0.05 kHz", "Node 'prfCfi': Value 0.05 for prfCfi is less than min of 0.1"},
        {"minLineDuration", "1000 µs", ""},
        {"minLineDuration", "1 ms", ""},
        {"minLineDuration", "1001 µs",
         "Node 'minLineDuration': Value 1001 for minLineDuration is greater than max of 1000"},
        {"minLineDuration", "75", "Node 'minLineDuration': Could not parse constant value: '75'"},
        {"output", "RF", ""},
        {"output", "iq", "Node 'output': Unrecognized OutputType: 'iq'; valid values are: "},
        {"acoustic mode", "B", "Node 'acoustic mode': Unrecognized Mode: 'B'; valid values are: "},
        {"sync", "maybe", "Node 'sync': Cannot parse 'maybe' as equation or boolean"},
        {"focus", "{focusdepth: a, tx: b, rx: c}", "Node 'focus': Expected sequence (using '-')"},
    };
    for (const auto& row : cases) {
        // The rows share the same assertion lines, so the trace is what tells which key and value
        // failed.
        SCOPED_TRACE(std::string(row.key) + ": " + row.value);
        // A prefix match lets the enum rows stop at "valid values are: " without repeating the
        // list of names.
        EXPECT_THAT(frameError({{row.key, row.value}}), StartsWith(row.error));
        // Every string starts with the empty string, so for accepted rows the prefix check above
        // passes whatever the message is. This exact comparison is what proves that they read.
        if (*row.error == '\0') {
            EXPECT_EQ(frameError({{row.key, row.value}}), "");
        }
    }
}

TEST(FrameInfoTest, ValuesConvertIntoTheFieldUnitsAndWriteWithCanonicalNames) {
    const FrameInfo frame = parseFrame({{"start", "50 mm"},
                                        {"prfCfi", "100 Hz"},
                                        {"minLineDuration", "75 microseconds"},
                                        {"ensemble", "4"},
                                        {"lgc", "cfi"}});
    EXPECT_EQ(frame.start, 5.0);
    // Unlike the start depth, this value is compared with a tolerance of a few units in the last
    // place, as 0.1 has no exact binary form. The text expected below, 0.10000000000000001, is
    // that double with 17 significant digits.
    EXPECT_DOUBLE_EQ(*frame.prfCfi, 0.1);
    EXPECT_EQ(frame.minLineDuration, boost::optional<std::uint16_t>(75));
    const std::string written = writtenText(oneFrame(frame));
    EXPECT_THAT(written, HasSubstr("    start: 5 cm\n"));
    // One substring spans four adjacent lines, so it also fixes their order and shows that nothing
    // is written between them.
    EXPECT_THAT(written, HasSubstr("    ensemble: 4\n    prfCfi: 0.10000000000000001 kHz\n"
                                   "    minLineDuration: 75 µs\n    lgc: cfi\n"));
    EXPECT_EQ(parseFrame({{"start element", "39"}}).startElement, 39.0);
}

TEST(FrameInfoTest, MissingKeysAreReportedBeforeUnexpectedOnes) {
    // Keys are case sensitive: "Start" is unknown, while the valid "start" is still in the
    // document, so nothing is missing and the unknown key gets reported.
    EXPECT_EQ(frameError({{"Start", "1 cm"}}),
              std::string("Node 'Start': Unexpected node, valid tags are: ") + allFrameKeys);
    // Passing nullptr for a key makes the read find it missing. Both faults are now present, and
    // the missing key wins.
    EXPECT_EQ(frameError({{"Start", "1 cm"}, {"tgc", nullptr}}), "Node 'tgc': Missing node 'tgc'");
    EXPECT_EQ(frameError({{"Start", "1 cm"}, {"start", nullptr}}),
              "Node 'start': Missing node 'start'");
    // Among several missing keys the first in field order.
    EXPECT_EQ(frameError({{"acoustic mode", nullptr}, {"output", nullptr}}),
              "Node 'output': Missing node 'output'");
}

// An equation postpones the check of its own field, not of the fields after it. Here start
// precedes lines, and the focus equation sits one level down inside a list, yet the later
// constants are still rejected during the read.
TEST(FrameInfoTest, PlainValuesAreRangeCheckedEvenAfterAnEquation) {
    EXPECT_EQ(frameError({{"start", "\"{d}\""}, {"lines", "5000"}}),
              "Node 'lines': Value 5000 for lines is greater than max of 2048");
    EXPECT_EQ(frameError({{"focus", "[{focusdepth: \"{f}\", tx: b, rx: b}]"}, {"ensemble", "20"}}),
              "Node 'ensemble': Value 20 for ensemble is greater than max of 16");
}

TEST(FrameInfoTest, EquationsAreCheckedWhenEvaluated) {
    const auto producer = parseBlocks(frameDocument({{"lines", "\"{b line density}\""},
                                                     {"start", "\"{startdepth}\""},
                                                     {"ensemble", "\"{n}\""},
                                                     {"output", "\"{out}\""}}));
    const FrameInfo& parsed = producer.value.frames.at("f");
    // Until evaluation the fields hold placeholders that are exempt from the limits: 0 lines would
    // be below the minimum of 1, and -1 is no named OutputType. The ensemble placeholder is a
    // present 0, not an empty optional, so code that looks at the parsed value sees it as set.
    EXPECT_EQ(parsed.lines, 0u);
    EXPECT_EQ(parsed.start, 0.0);
    EXPECT_EQ(parsed.ensemble, boost::optional<std::uint32_t>(0));
    EXPECT_EQ(parsed.output, static_cast<OutputType>(-1));

    // The start depth is supplied in mm on purpose: 20 mm must arrive as 2 in a field held in cm.
    const auto inputs = [](double lines) {
        return meta::Inputs{{"b line density", Quantity(lines)},
                            {"startdepth", Quantity(20, UnitType::mm)},
                            {"n", Quantity(8)},
                            {"out", std::string("RF")}};
    };
    const FrameInfo made = producer.produce(inputs(192)).frames.at("f");
    EXPECT_EQ(made.lines, 192u);
    EXPECT_EQ(made.start, 2.0);
    EXPECT_EQ(made.ensemble, boost::optional<std::uint32_t>(8));
    EXPECT_EQ(made.output, OutputType::rf);
    // The producer is used again after a successful run. The limit is the one for plain values,
    // and the message adds the equation's text.
    EXPECT_THAT(errorOf([&] { producer.produce(inputs(4096)); }),
                StartsWith("Value 4096 for lines is greater than max of 2048 when evaluating "
                           "equation '{b line density}'"));
    // A negative result fails while being converted to uint32, so the minimum of 1 is not what
    // gets reported.
    EXPECT_THAT(errorOf([&] { producer.produce(inputs(-5)); }),
                StartsWith("Failed to convert -5 to uint32: bad numeric conversion: negative "
                           "overflow"));

    // Without a tree, only text fields take an equation.
    EXPECT_EQ(
        errorOf([] {
            FrameInfo frame;
            meta::decodeRecord(frame, YAML::Load(test::frameKeys({{"start", "\"{d}\""}}, "")));
        }),
        "Node 'start': Equation '{d}' cannot be added to a null list of equations.");
    FrameInfo frame;
    meta::decodeRecord(frame, YAML::Load(test::frameKeys({{"tgc", "\"{x}\""}}, "")));
    EXPECT_EQ(frame.tgc, "{x}");
}

// A text field accepts a text result and nothing else: the quantity 17 leaves "{lpfid}" in the
// field without an error, while the string "17" replaces it.
TEST(FrameInfoTest, TextFieldsKeepTheirEquationUnlessTheResultIsText) {
    const auto producer = parseBlocks(frameDocument({{"decimLPFID", "\"{lpfid}\""}}));
    EXPECT_EQ(producer.value.frames.at("f").decimLPFID, "");
    EXPECT_EQ(producer.produce({{"lpfid", Quantity(17)}}).frames.at("f").decimLPFID, "{lpfid}");
    EXPECT_EQ(producer.produce({{"lpfid", std::string("17")}}).frames.at("f").decimLPFID, "17");
}

// These three fields still hold their defaults after the read, which a writer going by value alone
// would leave out. The tree is what makes it write them, so it has to be passed along for
// equations to survive a round trip.
TEST(FrameInfoTest, DefaultedFieldsHoldingEquationsAreWrittenWithTheirText) {
    const auto producer = parseBlocks(frameDocument(
        {{"vsound", "\"{vsound}\""}, {"overlap", "\"{overlap}\""}, {"sync", "\"{sync}\""}}));
    const std::string written = writtenText(producer.value, producer.tree.get());
    EXPECT_THAT(written, HasSubstr("    vsound: \"{vsound}\"\n    sync: \"{sync}\"\n    overlap: "
                                   "\"{overlap}\"\n"));
    EXPECT_EQ(parseBlocks(written).value, producer.value);
    // Without the tree the values are written, and defaults are left out.
    EXPECT_EQ(writtenText(producer.value), requiredKeysWritten);
}

TEST(FrameInfoTest, FocusZonesAreWrittenInOrderAndAnEmptyListIsLeftOut) {
    const auto producer = parseBlocks(frameDocument(
        {{"focus", "[{focusdepth: 2 cm, tx: b, rx: b}, {focusdepth: 6 cm, tx: b2, rx: b}]"}}));
    const FrameInfo& frame = producer.value.frames.at("f");
    // This has to be an ASSERT, because the next line indexes the second zone.
    ASSERT_EQ(frame.focus.size(), 2u);
    EXPECT_EQ(frame.focus[1].tx, "b2");
    EXPECT_THAT(writtenText(producer.value), HasSubstr("    focus:\n"
                                                       "      - focusdepth: 2 cm\n"
                                                       "        tx: b\n"
                                                       "        rx: b\n"
                                                       "      - focusdepth: 6 cm\n"
                                                       "        tx: b2\n"
                                                       "        rx: b\n"));
    EXPECT_EQ(writtenText(parseBlocks(frameDocument({{"focus", "[]"}})).value),
              requiredKeysWritten);
}

TEST(FrameInfoTest, EnumsWithoutANameCannotBeWritten) {
    FrameInfo frame = parseFrame();
    // The output field holds this same -1 while its equation is unevaluated, so writing such a
    // frame without its tree raises this error.
    frame.output = static_cast<OutputType>(-1);
    EXPECT_EQ(errorOf([&] { writtenText(oneFrame(frame)); }), "Unrecognized OutputType: -1");
    // Starting from a fresh frame keeps the bad output value from raising its error ahead of the
    // one for the mode.
    frame = parseFrame();
    frame.acousticMode = static_cast<acoustic::Mode>(7);
    EXPECT_EQ(errorOf([&] { writtenText(oneFrame(frame)); }), "Unrecognized Mode: 7");
}

} // namespace
} // namespace qov::sequence
