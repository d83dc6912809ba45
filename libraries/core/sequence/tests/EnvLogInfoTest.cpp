/*
 * Checks reading, writing and evaluating the blocks of the "envlog" section, whose first four keys
 * are required. Most tests build their text with envlog(), which combines the keys under test with
 * a valid set of required ones, and compare the complete error or YAML text. Equations are read
 * into a tree next to the value; produce applies inputs to them, and writeDocument needs the tree
 * to give their text back. The last test covers several blocks in one section, including a name
 * that occurs twice.
 */
#include "core/sequence/tests/BModeDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov::sequence::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Kept without braces so that tests can put further keys before or after it. Its numbers reappear
// in the expected records and texts below, so a change here must be carried over to them.
const std::string required = "dynrange: 60dB, noisefloor: 10dB, decim: 4, filter: 2";

/// Block "1" of "envlog" with `extra` and then the required keys; a key given twice is read
/// from its first occurrence, so `extra` may replace a required value.
std::string envlog(const std::string& extra) {
    // For "decim: 200" the block holds decim twice, 200 first and 4 later, and 200 is read. With
    // `extra` placed last the overrides would have no effect. The comma is added only when there
    // is something to separate.
    return oneBlock("envlog", "{" + (extra.empty() ? "" : extra + ", ") + required + "}");
}

// The first failure ends the reading. With {foo: 1, decim: 4} that is the absent dynrange, as
// unknown keys are looked for last. A null value counts as absent, and so does every key of a null
// block. Keys are case-sensitive: Dynrange is unknown even beside a valid dynrange.
TEST(EnvLogInfoTest, ErrorsNameTheSectionBlockAndKey) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {envlog("decim: 200"),
         "Node 'envlog': Node '1': Node 'decim': Value 200 for decim is greater than max of 128"},
        {oneBlock("envlog", "{noisefloor: 10dB, decim: 4, filter: 2}"),
         "Node 'envlog': Node '1': Node 'dynrange': Missing node 'dynrange'"},
        {envlog("foo: 1"),
         "Node 'envlog': Node '1': Node 'foo': Unexpected node, valid tags are: 'dynrange', "
         "'noisefloor', 'decim', 'filter', 'dynrangeend', 'noisefloorend', 'depth', "
         "'incdepth', 'mmode'"},
        {"envlog: [1, 2]", "Node 'envlog': Expected map"},
        {envlog("filter: abc"),
         "Node 'envlog': Node '1': Node 'filter': Cannot parse 'abc' as equation or uint8"},
        {oneBlock("envlog", "{dynrange: '60', noisefloor: 10dB, decim: 4, filter: 2}"),
         "Node 'envlog': Node '1': Node 'dynrange': Could not parse constant value: '60'"},
        // Fields are read before the key check: the bad value is reported, not the key.
        {envlog("Dynrange: 1, depth: 60 cm"),
         "Node 'envlog': Node '1': Node 'depth': Value 60 for depth is greater than max of 50"},
        {oneBlock("envlog", "{foo: 1, decim: 4}"),
         "Node 'envlog': Node '1': Node 'dynrange': Missing node 'dynrange'"},
        {envlog("Dynrange: 60dB"), "Node 'envlog': Node '1': Node 'Dynrange': Unexpected node, "
                                   "valid tags are: 'dynrange', 'noisefloor', 'decim', "
                                   "'filter', 'dynrangeend', 'noisefloorend', 'depth', "
                                   "'incdepth', 'mmode'"},
        {"envlog:\n  '1':\n", "Node 'envlog': Node '1': Node 'dynrange': Missing node 'dynrange'"},
        {oneBlock("envlog", "{dynrange: ~, noisefloor: 10dB, decim: 4, filter: 2}"),
         "Node 'envlog': Node '1': Node 'dynrange': Missing node 'dynrange'"},
        {envlog("mmode: maybe"),
         "Node 'envlog': Node '1': Node 'mmode': Cannot parse 'maybe' as equation or boolean"},
        {envlog("depth: 2"), "Node 'envlog': Node '1': Node 'depth': Cannot convert from "
                             "unitless to cm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bModeReadError(c.text), c.error) << c.text;
    }
}

// Units and type are converted before the range is checked. 500 mm becomes 50 cm and passes at the
// limit; decim 129 fits uint8 and fails on its maximum of 128; filter 300 does not fit into 0 to
// 255 and fails in the conversion.
TEST(EnvLogInfoTest, ConversionsOfPlainValues) {
    const struct {
        std::string extra;
        std::string error;
    } cases[] = {
        {"decim: 1", ""},
        {"decim: 128", ""},
        {"decim: 0", "Node 'decim': Value 0 for decim is less than min of 1"},
        {"decim: 129", "Node 'decim': Value 129 for decim is greater than max of 128"},
        {"filter: 300",
         "Node 'filter': Failed to convert 300 to uint8: bad numeric conversion: positive "
         "overflow"},
        {"filter: -1",
         "Node 'filter': Failed to convert -1 to uint8: bad numeric conversion: negative "
         "overflow"},
        {"dynrangeend: 300 dB",
         "Node 'dynrangeend': Failed to convert 300 to uint8: bad numeric conversion: positive "
         "overflow"},
        {"decim: 1.5", "Node 'decim': Cannot parse '1.5' as equation or uint8"},
        {"depth: 5 dB", "Node 'depth': Cannot convert from dB to cm"},
        {"depth: 0cm", ""},
        {"depth: 50cm", ""},
        {"depth: 500 mm", ""},
        {"depth: 50.5cm", "Node 'depth': Value 50.5 for depth is greater than max of 50"},
        {"depth: -1cm", "Node 'depth': Value -1 for depth is less than min of 0"},
    };
    for (const auto& c : cases) {
        const std::string error = bModeReadError(envlog(c.extra));
        EXPECT_EQ(error, c.error.empty() ? "" : "Node 'envlog': Node '1': " + c.error) << c.extra;
    }
}

TEST(EnvLogInfoTest, ValuesAreReadInTheirFieldsUnits) {
    // These keys come ahead of the required ones, so decim is read as 9 and not 4. The depth of 5
    // mm is stored as 0.5 because the field is held in centimetres.
    const auto producer = readDocument(
        envlog("dynrangeend: 0dB, depth: 5 mm, incdepth: 12.5cm, mmode: true, decim: 9"));
    const EnvLogInfo& read = producer.value.envlog.at("1");
    EnvLogInfo expected;
    expected.dynrange = 60;
    expected.noisefloor = 10;
    expected.decim = 9;
    expected.filter = 2;
    expected.depth = 0.5;
    expected.incdepth = 12.5;
    expected.mmode = true;
    EXPECT_EQ(read, expected);
    // The dynrangeend of 0 dB was given but equals the default, so it is not written. Lengths come
    // out in centimetres, whatever unit was read.
    EXPECT_EQ(emitted(writeDocument(producer.value)["envlog"]["1"]),
              "dynrange: 60 dB\nnoisefloor: 10 dB\ndecim: 9\nfilter: 2\ndepth: 0.5 cm\n"
              "incdepth: 12.5 cm\nmmode: true");
}

TEST(EnvLogInfoTest, RequiredKeysAreWrittenAndDefaultsLeftOut) {
    EXPECT_EQ(rewrittenBlock("envlog", "{" + required + ", incdepth: 0cm, mmode: false}"),
              "dynrange: 60 dB\nnoisefloor: 10 dB\ndecim: 4\nfilter: 2");
    EXPECT_EQ(emitted(writeDocument(BModeDocument{})), "{}");
    // An empty map and a null section both read as having no blocks, and a section without blocks
    // is left out on writing.
    const auto empty = readDocument("envlog: {}\nenhance: ~\n");
    EXPECT_TRUE(empty.value.envlog.empty());
    EXPECT_EQ(emitted(writeDocument(empty.value, empty.tree.get())), "{}");
}

TEST(EnvLogInfoTest, DoublesAreWrittenSoThatTheyReadBackExactly) {
    EnvLogInfo record;
    // The reader refuses a decim below 1, so the record needs one before its text can be read
    // back.
    record.decim = 1;
    record.depth = 0.1;
    BModeDocument document;
    document.envlog["1"] = record;
    const YAML::Node written = writeDocument(document);
    // Seventeen significant digits are enough to identify any double, so this text parses back to
    // exactly the value of 0.1, which the exact comparison below relies on.
    EXPECT_EQ(written["envlog"]["1"]["depth"].as<std::string>(), "0.10000000000000001 cm");
    EXPECT_EQ(readDocument(emitted(written)).value.envlog.at("1").depth, 0.1);
}

TEST(EnvLogInfoTest, EquationsAreCheckedWhenEvaluatedAndWrittenBack) {
    const auto producer =
        readDocument(oneBlock("envlog", "{dynrange: '{dynrange}', noisefloor: 10dB, decim: "
                                        "'{envdecim}', filter: 2}"));
    // This 0 is below the minimum of 1 for plain values. The field merely holds it until
    // evaluation, and only then is the range checked.
    EXPECT_EQ(producer.value.envlog.at("1").decim, 0);
    const auto inputs = [](double decim) {
        return meta::Inputs{{"dynrange", Quantity(52, UnitType::dB)},
                            {"envdecim", Quantity(decim)}};
    };
    // The result is a separate document; producer.value stays as read, which is why its decim is
    // still written as 0 further down.
    const EnvLogInfo made = producer.produce(inputs(8)).envlog.at("1");
    EXPECT_EQ(made.dynrange, 52);
    EXPECT_EQ(made.decim, 8);
    EXPECT_THAT(evaluationError(producer, inputs(200)),
                StartsWith("Value 200 for decim is greater than max of 128 when evaluating "
                           "equation '{envdecim}' with inputs: "));

    const YAML::Node block = writeDocument(producer.value, producer.tree.get())["envlog"]["1"];
    EXPECT_EQ(block["dynrange"].as<std::string>(), "{dynrange}");
    EXPECT_EQ(block["decim"].as<std::string>(), "{envdecim}");
    // Without the tree the stored values are written.
    EXPECT_EQ(writeDocument(producer.value)["envlog"]["1"]["decim"].as<std::string>(), "0");

    // An equation satisfies the presence check for its own key only, so the absent noisefloor is
    // reported on reading, before any inputs are involved.
    EXPECT_EQ(bModeReadError("envlog:\n  '1': {dynrange: '{dynrange}'}\n"),
              "Node 'envlog': Node '1': Node 'noisefloor': Missing node 'noisefloor'");
    try {
        EnvLogSection section;
        // No tree is passed, so the equation has nowhere to be recorded. Since dynrange is read
        // first, this error comes ahead of the one for the absent noisefloor.
        meta::decodeBlockMap(section, YAML::Load("'1': {dynrange: '{dynrange}'}"));
        FAIL() << "an equation needs a tree";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Node '1': Node 'dynrange': Equation '{dynrange}' cannot be added to a null "
                  "list of equations.");
    }
}

TEST(EnvLogInfoTest, BlocksAreWrittenInNameOrderAndARepeatedNameKeepsTheLaterBlock) {
    const auto producer = readDocument("envlog:\n"
                                       "  '2': {" +
                                       required +
                                       "}\n"
                                       "  '1': {" +
                                       required +
                                       ", decim: '{d}'}\n"
                                       "  '10': {" +
                                       required +
                                       "}\n"
                                       "  '1': {" +
                                       required + ", mmode: true}\n");
    // Only the later block "1" sets mmode, so the flag shows which of the two was kept.
    EXPECT_TRUE(producer.value.envlog.at("1").mmode);
    const YAML::Node section = writeDocument(producer.value, producer.tree.get())["envlog"];
    std::string names;
    for (const auto& entry : section) {
        names += entry.first.as<std::string>() + " ";
    }
    // Names are ordered as text, not as numbers, so "10" comes before "2".
    EXPECT_EQ(names, "1 10 2 ");
    // The earlier block's equation went with it.
    EXPECT_EQ(section["1"]["decim"].as<std::string>(), "4");
    EXPECT_EQ(producer.produce({}).envlog.at("1").decim, 4);
}

} // namespace
} // namespace qov::sequence::test
