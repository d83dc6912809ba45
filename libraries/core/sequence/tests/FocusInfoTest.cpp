/*
 * Checks the focus zones of a frame and its "duplex" and "vibro" blocks: reading with unit
 * conversion and range checks, writing, and evaluation of equations. Small helpers wrap the keys
 * under test in an otherwise valid frame named "f" and return the error, the parsed zone or the
 * written YAML. Tests with equations call parseBlocks directly, because they need both the value
 * and the tree; produce then applies inputs, and writtenText restores the equation texts when it
 * is given the tree.
 */
#include "core/sequence/FocusInfo.h"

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

/// A frame with the one focus zone whose keys are given in flow style.
std::string zoneDocument(const std::string& keys) {
    // The temporary string behind c_str() lasts until the end of this statement, which covers the
    // call; a pointer kept longer would dangle. The same holds for the helpers below.
    return frameDocument({{"focus", ("[{" + keys + "}]").c_str()}});
}

std::string zoneError(const std::string& keys) {
    // Messages from frameError start at the key inside the frame, here "Node 'focus'", whereas
    // test::blocksParseError gives the full path from "Node 'frames'" on.
    return frameError({{"focus", ("[{" + keys + "}]").c_str()}});
}

FocusInfo parseZone(const std::string& keys) {
    return parseFrame({{"focus", ("[{" + keys + "}]").c_str()}}).focus.at(0);
}

std::string duplexError(const std::string& duplex) {
    return frameError({{"duplex", duplex.c_str()}});
}

// Writes without a tree, so the frame's stored values appear in the text. The name "f" matters:
// the duplex round trip looks the frame up under it after parsing the text again.
std::string writtenFrame(const FrameInfo& frame) {
    Blocks blocks;
    blocks.frames["f"] = frame;
    return writtenText(blocks);
}

const std::string plainZone = "focusdepth: 3 cm, tx: b, rx: b";

TEST(FocusInfoTest, ZoneWithTheRequiredKeysReadsZeroOffsetsAndWritesThreeKeys) {
    // A null offset reads as if the key were absent and gives 0, while a null tx, further down, is
    // an error because that key is required. The depth is kept as the text "3 cm" and not
    // converted to a number.
    const FocusInfo zone = parseZone(plainZone + ", tx-line-offset: ~");
    EXPECT_EQ(zone, (FocusInfo{{}, "3 cm", "b", "b", 0, 0, 0}));
    FrameInfo frame = parseFrame();
    frame.focus = {zone};
    // The expected text runs on into the frame's next key, "acoustic mode", which proves that no
    // offset key is written after rx.
    EXPECT_THAT(writtenFrame(frame),
                HasSubstr("    focus:\n      - focusdepth: 3 cm\n        tx: b\n        rx: b\n"
                          "    acoustic mode: b"));

    EXPECT_EQ(zoneError("focusdepth: 3 cm, tx: ~, rx: b"),
              "Node 'focus': Node 'tx': Missing node 'tx'");
    // A misspelt required key shows up as the correct key being absent; only when focusdepth is
    // present as well, as in the next check, is the unknown key itself reported.
    EXPECT_EQ(zoneError("focusDepth: 3 cm, tx: b, rx: b"),
              "Node 'focus': Node 'focusdepth': Missing node 'focusdepth'");
    EXPECT_EQ(zoneError(plainZone + ", focusDepth: 3 cm"),
              "Node 'focus': Node 'focusDepth': Unexpected node, valid tags are: 'dtgcs', "
              "'focusdepth', 'tx', 'rx', 'tx-line-offset', 'rx-line-offset', "
              "'rx-aperture-offset'");
    EXPECT_EQ(zoneError(plainZone + ", dtgcs: d25"),
              "Node 'focus': Node 'dtgcs': Expected sequence (using '-')");
    EXPECT_EQ(parseZone(plainZone + ", dtgcs: [d25]").dtgcs, std::vector<std::string>{"d25"});
}

// The type conversion comes first and the aperture range of -64 to 64 second: 65 fits int8 and
// fails on the range, 200 does not fit and fails in the conversion. The two line offsets are shown
// to accept the ends of their types, -128 and 127 for int8 and 255 for uint8.
TEST(FocusInfoTest, OffsetsAreHeldToTheirTypesAndTheApertureRange) {
    const struct {
        const char* key;
        const char* value;
        int read;
        const char* error; // "" when accepted
    } cases[] = {
        {"rx-aperture-offset", "-64", -64, ""},
        {"rx-aperture-offset", "64", 64, ""},
        {"rx-aperture-offset", "+16", 16, ""},
        {"rx-aperture-offset", "-65", 0,
         "Value -65 for rx-aperture-offset is less than min of -64"},
        {"rx-aperture-offset", "65", 0,
         "Value 65 for rx-aperture-offset is greater than max of 64"},
        {"rx-aperture-offset", "200", 0,
         "Failed to convert 200 to int8: bad numeric conversion: positive overflow"},
        {"rx-line-offset", "-128", -128, ""},
        {"rx-line-offset", "127", 127, ""},
        {"rx-line-offset", "128", 0,
         "Failed to convert 128 to int8: bad numeric conversion: positive overflow"},
        {"rx-line-offset", "-129", 0,
         "Failed to convert -129 to int8: bad numeric conversion: negative overflow"},
        {"rx-line-offset", "1.5", 0, "Cannot parse '1.5' as equation or int8"},
        {"tx-line-offset", "255", 255, ""},
        {"tx-line-offset", "-1", 0,
         "Failed to convert -1 to uint8: bad numeric conversion: negative overflow"},
        {"tx-line-offset", "x", 0, "Cannot parse 'x' as equation or uint8"},
    };
    for (const auto& row : cases) {
        const std::string keys = plainZone + ", " + row.key + ": " + row.value;
        SCOPED_TRACE(keys);
        if (*row.error == '\0') {
            const FocusInfo zone = parseZone(keys);
            // Each row gives one offset and the other two stay 0, so the sum equals the value
            // read.
            EXPECT_EQ(zone.txLineOffset + zone.rxLineOffset + zone.rxApertureOffset, row.read);
        } else {
            EXPECT_EQ(zoneError(keys),
                      std::string("Node 'focus': Node '") + row.key + "': " + row.error);
        }
    }
    FocusInfo zone = parseZone(plainZone + ", rx-line-offset: -16, tx-line-offset: 200");
    // The zone was given with rx-line-offset first, yet tx-line-offset is written first: the order
    // is that of the tag list, not of the input.
    EXPECT_THAT(writtenFrame([&] {
                    FrameInfo frame = parseFrame();
                    frame.focus = {zone};
                    return frame;
                }()),
                HasSubstr("        tx-line-offset: 200\n        rx-line-offset: -16\n"));
}

TEST(FocusInfoTest, PlainOffsetIsCheckedBesideAnEquationDepth) {
    // An equation in one key does not put off the checks of its plain neighbours; the bad offset
    // is reported on reading, without any inputs.
    const std::string depth = "focusdepth: \"{f}\", tx: b, rx: b, rx-aperture-offset: ";
    EXPECT_EQ(zoneError(depth + "100"), "Node 'focus': Node 'rx-aperture-offset': Value 100 for "
                                        "rx-aperture-offset is greater than max of 64");
    EXPECT_EQ(test::blocksParseError(zoneDocument(depth + "200")),
              "Node 'frames': Node 'f': Node 'focus': Node 'rx-aperture-offset': Failed to "
              "convert 200 to int8: bad numeric conversion: positive overflow");
}

TEST(FocusInfoTest, EquationsInZonesAreNarrowedAndCheckedWhenEvaluated) {
    const auto producer = parseBlocks(
        zoneDocument("focusdepth: \"{focusdepth}\", tx: b, rx: b, dtgcs: [d25, \"{curve}\"], "
                     "rx-aperture-offset: \"{offset}\""));
    const FocusInfo& parsed = producer.value.frames.at("f").focus.at(0);
    EXPECT_EQ(parsed.focusdepth, "");
    // The equation element holds an empty string until evaluation, so the list keeps its length
    // and "d25" its position.
    EXPECT_EQ(parsed.dtgcs, (std::vector<std::string>{"d25", ""}));

    const auto inputs = [](double offset) {
        return meta::Inputs{{"focusdepth", Quantity(30, UnitType::mm)},
                            {"curve", std::string("d75")},
                            {"offset", Quantity(offset)}};
    };
    const FocusInfo made = producer.produce(inputs(64.9)).frames.at("f").focus.at(0);
    // Evaluation stores the equation's text here, not the 30 mm input, whereas the "{curve}"
    // element of dtgcs is replaced by its input "d75".
    EXPECT_EQ(made.focusdepth, "{focusdepth}");
    EXPECT_EQ(made.dtgcs, (std::vector<std::string>{"d25", "d75"}));
    // The fraction is cut off before the range check: 64.9 becomes 64 and passes, although 64.9
    // itself is above the maximum.
    EXPECT_EQ(made.rxApertureOffset, 64);
    EXPECT_EQ(producer.produce(inputs(-64.9)).frames.at("f").focus.at(0).rxApertureOffset, -64)
        << "truncated toward zero";
    // 70 fits int8 and fails on the range; 128, in the next check, is one above the int8 maximum
    // and fails in the conversion.
    EXPECT_THAT(test::produceErrorOf(producer, inputs(70)),
                StartsWith("Value 70 for rx-aperture-offset is greater than max of 64"));
    EXPECT_THAT(test::produceErrorOf(producer, inputs(128)),
                StartsWith("Failed to convert 128 to int8: bad numeric conversion: positive "
                           "overflow"));

    // Element equations of "dtgcs" are written back as their texts.
    EXPECT_THAT(writtenText(producer.value, producer.tree.get()),
                HasSubstr("      - dtgcs:\n          - d25\n          - \"{curve}\"\n"
                          "        focusdepth: \"{focusdepth}\"\n"));
}

TEST(FocusInfoTest, DuplexReadsUnitsIntoKilohertzAndMicroseconds) {
    const FrameInfo frame =
        parseFrame({{"duplex", "{linesPerDma: 16, blankBTime: 10 ms, prf: 250 Hz, mode: bimage}"}});
    ASSERT_TRUE(frame.duplex);
    // 250 Hz is stored as 0.25 kHz and 10 ms as 10000 µs; writing uses the stored units, not those
    // of the input.
    EXPECT_EQ(*frame.duplex, (DuplexInfo{DuplexMode::bimage, 0.25, 16, 10000}));
    EXPECT_THAT(writtenFrame(frame),
                HasSubstr("    duplex: {mode: bimage, prf: 0.25 kHz, linesPerDma: 16, "
                          "blankBTime: 10000 µs}\n"));

    FrameInfo lowest = frame;
    // DuplexMode::duplex is the default, so no mode is written, and the round trip below shows
    // that an absent mode reads as duplex again. The prf needs its 17 digits to come back as
    // exactly 0.1, and a blankBTime of 0 is still written.
    lowest.duplex = DuplexInfo{DuplexMode::duplex, 0.1, 65535, 0};
    EXPECT_THAT(writtenFrame(lowest),
                HasSubstr("    duplex: {prf: 0.10000000000000001 kHz, linesPerDma: 65535, "
                          "blankBTime: 0 µs}\n"));
    EXPECT_EQ(parseBlocks(writtenFrame(lowest)).value.frames.at("f"), lowest);
}

TEST(FocusInfoTest, DuplexAndVibroValuesAreChecked) {
    // Ends with the closing brace, so a row only opens the map. The row that adds "lines" cuts
    // this brace off to append one more key.
    const std::string rest = ", linesPerDma: 16, blankBTime: 10 ms}";
    const struct {
        std::string duplex;
        std::string error; // "" when accepted
    } cases[] = {
        {"{prf: 0.1 kHz" + rest, ""},
        {"{prf: 20 kHz" + rest, ""},
        {"{prf: 20.5 kHz" + rest, "Node 'prf': Value 20.5 for prf is greater than max of 20"},
        {"{prf: 50 Hz" + rest, "Node 'prf': Value 0.05 for prf is less than min of 0.1"},
        {"{prf: 2" + rest, "Node 'prf': Cannot convert from unitless to kHz"},
        {"{prf: 2 mm" + rest, "Node 'prf': Cannot convert from mm to kHz"},
        {"{prf: 2 kHz, linesPerDma: 65536, blankBTime: 10 ms}",
         "Node 'linesPerDma': Cannot parse '65536' as equation or uint16"},
        {"{prf: 2 kHz, linesPerDma: 16, blankBTime: 10}",
         "Node 'blankBTime': Could not parse constant value: '10'"},
        {"{mode: Mono, prf: 2 kHz" + rest,
         "Node 'mode': Unrecognized DuplexMode: 'Mono'; valid values are: "},
        {"{}", "Node 'prf': Missing node 'prf'"},
        {"{prf: 2 kHz" + rest.substr(0, rest.size() - 1) + ", lines: 3}",
         "Node 'lines': Unexpected node, valid tags are: 'mode', 'prf', 'linesPerDma', "
         "'blankBTime'"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.duplex);
        if (row.error.empty()) {
            EXPECT_EQ(duplexError(row.duplex), "");
        } else {
            // Only the start is compared, which leaves the list of valid mode names open; accepted
            // rows must give exactly an empty error.
            EXPECT_THAT(duplexError(row.duplex), StartsWith("Node 'duplex': " + row.error));
        }
    }
    EXPECT_FALSE(parseFrame({{"duplex", "~"}}).duplex);

    EXPECT_EQ(frameError({{"vibro", "{prf: 20.5 kHz, lines: 1, trigger: 1}"}}),
              "Node 'vibro': Node 'prf': Value 20.5 for prf is greater than max of 20");
    EXPECT_EQ(frameError({{"vibro", "{prf: 1 kHz, lines: 1}"}}),
              "Node 'vibro': Node 'trigger': Missing node 'trigger'");
    // The keys are given in reverse and "4kHz" has no space; the text comes out in the order prf,
    // lines, trigger, with the space.
    const FrameInfo vibro = parseFrame({{"vibro", "{trigger: 2, lines: 65535, prf: 4kHz}"}});
    ASSERT_TRUE(vibro.vibro);
    EXPECT_EQ(*vibro.vibro, (VibroInfo{4.0, 65535, 2}));
    EXPECT_THAT(writtenFrame(vibro),
                HasSubstr("    vibro: {prf: 4 kHz, lines: 65535, trigger: 2}\n"));
}

TEST(FocusInfoTest, DuplexEquationsKeepTheirTextAndAreCheckedWhenEvaluated) {
    const auto producer = parseBlocks(frameDocument(
        {{"duplex", "{mode: \"{pwMode}\", prf: \"{pwPrf}\", linesPerDma: 16, blankBTime: "
                    "\"{pwBlankTime}\"}"}}));
    const DuplexInfo& parsed = *producer.value.frames.at("f").duplex;
    // Fields with equations hold their defaults for now. A prf of 0.0 would be refused as a plain
    // value, but nothing is checked until inputs arrive.
    EXPECT_EQ(parsed, (DuplexInfo{DuplexMode::duplex, 0.0, 16, 0}));
    EXPECT_THAT(writtenText(producer.value, producer.tree.get()),
                HasSubstr("    duplex: {mode: \"{pwMode}\", prf: \"{pwPrf}\", linesPerDma: 16, "
                          "blankBTime: \"{pwBlankTime}\"}\n"));

    const auto inputs = [](double prf) {
        // Mode names are case-sensitive: "mono" is accepted here, while "Mono" is refused in the
        // table above. The blank time is supplied in milliseconds and converted on evaluation, so
        // 10 ms arrives as 10000.
        return meta::Inputs{{"pwMode", std::string("mono")},
                            {"pwPrf", Quantity(prf, UnitType::kHz)},
                            {"pwBlankTime", Quantity(10, UnitType::ms)}};
    };
    EXPECT_EQ(*producer.produce(inputs(4)).frames.at("f").duplex,
              (DuplexInfo{DuplexMode::mono, 4.0, 16, 10000}));
    EXPECT_THAT(test::produceErrorOf(producer, inputs(25)),
                StartsWith("Value 25 for prf is greater than max of 20 when evaluating equation "
                           "'{pwPrf}'"));
}

} // namespace
} // namespace qov::sequence
