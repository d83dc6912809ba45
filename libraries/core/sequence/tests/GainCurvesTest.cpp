// The gain curve sections ("tgc", "dtgc", "lgc", "tgcmax") and the two curve selectors.

#include "HardwareDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns the names in the section's own iteration order, which is what the order check below
// relies on.
std::vector<std::string> namesOf(const TgcSection& section) {
    std::vector<std::string> names;
    for (const auto& entry : section) {
        names.push_back(entry.first);
    }
    return names;
}

TEST(GainCurves, CurvesAreHeldByNameInByteOrder) {
    // An empty map and a section key with no value both read as no curves.
    EXPECT_TRUE(read("tgc: {}").tgc.empty());
    EXPECT_TRUE(read("tgc:").tgc.empty());

    // The block names are unquoted numbers and letters, yet all are kept as text, so "10" sorts
    // before "9" because '1' is the smaller byte. The points inside a block are not sorted: their
    // depths stay 50, 500, 0 as listed, with 5cm converted to 50 mm.
    const auto doc = read("tgc:\n  b: []\n  a: []\n  10: []\n  9:\n    - {v: 0dB, d: 5cm}\n"
                          "    - {d: 500mm, v: 140dB}\n    - {v: -140dB, d: 0mm}\n");
    EXPECT_THAT(namesOf(doc.tgc), ElementsAre("10", "9", "a", "b"));
    EXPECT_TRUE(doc.tgc.at("10").empty());
    EXPECT_THAT(doc.tgc.at("9"), ElementsAre(TGCInfo{0, 50}, TGCInfo{140, 500}, TGCInfo{-140, 0}));

    // Keys within a point may come in either order; the records take the gain first, so {a: 45°,
    // v: 40dB} becomes {40, 45}.
    const auto angles = read("lgc: {1: [{v: -3dB, a: -90 degrees}]}\n"
                             "tgcmax: {1: [{a: 45°, v: 40dB}, {a: 0 degrees, v: 0dB}]}\n");
    EXPECT_THAT(angles.lgc.at("1"), ElementsAre(LateralGainInfo{-3, -90}));
    EXPECT_THAT(angles.tgcmax.at("1"), ElementsAre(TgcMaxInfo{40, 45}, TgcMaxInfo{0, 0}));
}

// Each level puts its own "Node" prefix before the message: section, then block, then key. A
// point's position in the list is not part of that path. A block without a value is an error
// although a section without one is not, and a null point is reported as lacking its first key.
TEST(GainCurves, ErrorsNameSectionBlockAndKey) {
    const std::vector<ErrorCase> cases = {
        {"tgc: {1: [{v: 150dB, d: 0mm}]}",
         "Node 'tgc': Node '1': Node 'v': Value 150 for v is greater than max of 140"},
        {"dtgc: {d75: [{v: -141dB, d: 0mm}]}",
         "Node 'dtgc': Node 'd75': Node 'v': Value -141 for v is less than min of -140"},
        {"tgc: {1: [{v: 0dB, d: 60cm}]}",
         "Node 'tgc': Node '1': Node 'd': Value 600 for d is greater than max of 500"},
        {"tgc: {1: [{v: 0dB, d: -0.5mm}]}",
         "Node 'tgc': Node '1': Node 'd': Value -0.5 for d is less than min of 0"},
        {"tgc: {1: [{v: 0dB}]}", "Node 'tgc': Node '1': Node 'd': Missing node 'd'"},
        {"tgc: {1: [{v: 0dB, d: 0mm, x: 1}]}",
         "Node 'tgc': Node '1': Node 'x': Unexpected node, valid tags are: 'v', 'd'"},
        {"tgc: {1: [{v: 0, d: 0mm}]}",
         "Node 'tgc': Node '1': Node 'v': Cannot convert from unitless to dB"},
        {"tgc: {1: [{v: 0dB, d: 3 degrees}]}",
         "Node 'tgc': Node '1': Node 'd': Cannot convert from ° to mm"},
        {"tgc: {1: [{v: 0dB, d: deep}]}",
         "Node 'tgc': Node '1': Node 'd': Could not parse constant value: 'deep'"},
        {"tgcmax: {1: [{a: 0 degrees, v: -1dB}]}",
         "Node 'tgcmax': Node '1': Node 'v': Value -1 for v is less than min of 0"},
        {"tgcmax: {1: [{a: 0 degrees, v: 41dB}]}",
         "Node 'tgcmax': Node '1': Node 'v': Value 41 for v is greater than max of 40"},
        {"lgc: {1: [{v: 0dB, a: 91 degrees}]}",
         "Node 'lgc': Node '1': Node 'a': Value 91 for a is greater than max of 90"},
        {"lgc: {1: [{v: 0dB, a: 0 degrees, x: 1}]}",
         "Node 'lgc': Node '1': Node 'x': Unexpected node, valid tags are: 'v', 'a'"},
        {"tgc: {1: }", "Node 'tgc': Node '1': Expected sequence (using '-')"},
        {"tgc: {1: {v: 0dB, d: 0mm}}", "Node 'tgc': Node '1': Expected sequence (using '-')"},
        {"tgc: [1]", "Node 'tgc': Expected map"},
        {"tgc: {1: [~]}", "Node 'tgc': Node '1': Node 'v': Missing node 'v'"},
        {"autoGainSel: 1", "Node 'autoGainSel': Expected sequence (using '-')"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hardwareReadError(c.text), c.error) << c.text;
    }
    // This wording comes from the YAML library, so only the path and a fragment of it are
    // compared.
    const std::string scalarPoint = hardwareReadError("tgc: {1: [5]}");
    EXPECT_THAT(scalarPoint, StartsWith("Node 'tgc': Node '1': "));
    EXPECT_THAT(scalarPoint, HasSubstr("operator[] call on a scalar"));
}

// An equation for one key of a point does not delay the check of the constant beside it, whichever
// of the two comes first.
TEST(GainCurves, ConstantsBesideEquationsAreCheckedWhenRead) {
    EXPECT_EQ(hardwareParseError("tgc: {1: [{v: 150dB, d: '{depth}'}]}"),
              "Node 'tgc': Node '1': Node 'v': Value 150 for v is greater than max of 140");
    EXPECT_EQ(hardwareParseError("tgc: {1: [{v: '{gain}', d: 600mm}]}"),
              "Node 'tgc': Node '1': Node 'd': Value 600 for d is greater than max of 500");
}

TEST(GainCurves, EquationPointsAreEvaluatedCheckedAndWrittenBack) {
    const auto producer =
        parse("tgc:\n  1:\n    - {v: 0dB, d: 0mm}\n"
              "    - {v: '{tgc_db1}', d: '{tgc_dpth1}'}\n  2: [{v: 1dB, d: 1mm}]");
    // Only the path to the equations stays: section, block "1", point 1.
    ASSERT_EQ(producer.tree->children.size(), 1u);
    const meta::FetchNode& section = *producer.tree->children[0];
    ASSERT_EQ(section.children.size(), 1u);
    EXPECT_EQ(section.children[0]->key, "1");
    ASSERT_EQ(section.children[0]->children.size(), 1u);
    // A child's place in the tree is not its place in the list: this node comes first but stands
    // for point 1. The fallback 99 makes a missing index fail the comparison.
    EXPECT_EQ(section.children[0]->children[0]->index.value_or(99), 1u);

    // Depth is given in cm while the field holds mm, so 4 becomes 40, and 51 becomes 510, past the
    // limit of 500.
    const auto inputs = [](double depthCm) {
        return meta::Inputs{{"tgc_db1", Quantity(20, UnitType::dB)},
                            {"tgc_dpth1", Quantity(depthCm, UnitType::cm)}};
    };
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(producer.produce(inputs(4)).tgc.at("1")[1], (TGCInfo{20, 40}));
    EXPECT_THAT(qov::test::produceError(producer, inputs(51)),
                StartsWith("Value 510 for d is greater than max of 500 when evaluating equation "
                           "'{tgc_dpth1}'"));
    // Constants and equations mix within a block: point 0 is written from its values, with a space
    // before each unit, and point 1 from the tree, in quotes.
    EXPECT_EQ(write(producer.value, producer.tree.get()),
              "tgc:\n  1:\n    - {v: 0 dB, d: 0 mm}\n"
              "    - {v: \"{tgc_db1}\", d: \"{tgc_dpth1}\"}\n  2:\n    - {v: 1 dB, d: 1 mm}");
}

TEST(GainCurves, WrittenPointsKeepFieldOrderAndUnits) {
    HardwareDocument doc = read("dtgc: {d75: [], 1: [{d: 2.5mm, v: -3dB}]}\n"
                                "tgcmax: {1: [{a: -3 degrees, v: 40dB}]}\n"
                                "lgc: {1: [{a: 10 degrees, v: 1.5dB}]}\n");
    // Output order comes from the field list and the sorted names, not from the input: v goes
    // before d or a, block "1" before "d75", and lgc before tgcmax.
    const std::string written = write(doc);
    EXPECT_EQ(written, "dtgc:\n  1:\n    - {v: -3 dB, d: 2.5 mm}\n  d75: []\n"
                       "lgc:\n  1:\n    - {v: 1.5 dB, a: 10 °}\n"
                       "tgcmax:\n  1:\n    - {v: 40 dB, a: -3 °}");
    const HardwareDocument again = read(written);
    EXPECT_EQ(again.dtgc, doc.dtgc);
    EXPECT_EQ(again.lgc, doc.lgc);
    EXPECT_EQ(again.tgcmax, doc.tgcmax);

    // A block with no points is written as [], as d75 shows above, but a section with no blocks is
    // left out, so clearing all four leaves an empty map.
    doc.tgc.clear();
    doc.dtgc.clear();
    doc.lgc.clear();
    doc.tgcmax.clear();
    EXPECT_EQ(write(doc), "{}");
}

TEST(GainSelectors, NamesAreKeptAsWrittenAndMayBeEquations) {
    // Reading does not look the name up among the curves: "nosuch" is accepted although this
    // document defines none.
    EXPECT_THAT(read("autoGainSel: [1, nosuch]").autoGainSel, ElementsAre("1", "nosuch"));
    // An entry that is a map still takes up its slot, so "d25" stays at index 2.
    EXPECT_THAT(read("sliderTgcSel: [d75, {a: 1}, d25]").sliderTgcSel,
                ElementsAre("d75", "", "d25"));

    // The equation's entry also keeps its slot in the parsed value, so produce() fills in index 1
    // without moving "d75".
    const auto producer = parse("sliderTgcSel: [d75, '{slider}']");
    EXPECT_THAT(producer.value.sliderTgcSel, ElementsAre("d75", ""));
    EXPECT_THAT(producer.produce({{"slider", std::string("d35")}}).sliderTgcSel,
                ElementsAre("d75", "d35"));
    EXPECT_EQ(write(producer.value, producer.tree.get()),
              "sliderTgcSel:\n  - d75\n  - \"{slider}\"");
    // Without a tree braces are plain text.
    EXPECT_THAT(read("autoGainSel: ['{x}']").autoGainSel, ElementsAre("{x}"));
}

} // namespace
} // namespace qov::sequence::test
