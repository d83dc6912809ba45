/*
 * Checks that writing a document and reading it back lose nothing. One test sends a large script
 * through read, write and read again, then compares the records, the emitted text and the results
 * of evaluating both trees. The text matters as much as the records, because a field with a
 * pending equation holds only a default until inputs are given. The other test fixes the order of
 * sections and blocks.
 */
#include "core/sequence/tests/BModeDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>

namespace qov::sequence::test {
namespace {

using ::testing::HasSubstr;

/// Every section with the kind of blocks the application's script files hold: constants,
/// equations, optionals, flow and block styles.
const char* const script = R"(
envlog:
  '1': {dynrange: '{dynrange}', noisefloor: '{noisefloor}', decim: 2, filter: 1, depth: 12.5cm}
  m: {dynrange: 60dB, noisefloor: 5dB, decim: 4, filter: 0, mmode: true, incdepth: 0.1 cm}
enhance:
  '1': {weight: '{smoothWeight}', scale: '{smoothScale}', scalev: '{smoothScaleV}',
        iterations: 1, speckleSize: '{speckleSize}', kernel: '{smoothKernel}',
        edgeContinuity: 0.8, contrast: -20}
  strain: {enabled: false, scalev: 70%, gamma: 0.5}
edge:
  '1': {kernel: '{edgeKernel}', gain: '{hfEdgeGain}'}
  '2': {kernel: 5, gain: 40%}
gamma:
  '1': {contrast: '{gam_contrast}', brightness: '{gam_brightness}', gain: '{gam_gain}',
        gamma: '{gam_gamma}'}
  '2':
scurve:
  '1': {a: 0.1, b: 1.0, e: 1.4}
scale:
  '1': {weight: 80%, filterout: 3}
persist:
  '1': {strength: '{persistStrength}'}
  cfi: {strength: '{cfiPersist}', cfitype: '{cfiMode}'}
  strain: {strength: 50%, cfitype: power}
compress:
  '1': {quality: 90%}
  cfi: {quality: '{jpegQuality}'}
autogain:
  '1': {dynrange: '{dynrange}', noisefloor: '{noisefloor}', depth: '{enddepth}',
        targetGain: '{ag_targetGain}', adjustThreshold: 1dB, deadThreshold: 3dB,
        strength: 60%, smooth: '{ag_smooth}', nfThresholdDepth: 30mm, gridy: 10,
        vsound: 1480 m/s}
autocontact:
  '1': {checkingPeriod: 200ms, lowPowerThreshold: 3000ms, framePeriod: 250ms,
        dynrange: '{dynrange}', noisefloor: '{noisefloor}', threshold: 2dB}
automotion:
  '1': {scale: 50%, threshold: 10, sensitivity: 3, debug: '{debug}'}
autohr:
  '1': {axialGridSize: 5, latGridSize: 3, framesToAnalyze: 180, scaleFactor: 50%,
        dftMagThresh: 200, updateInterval: 2 s, filter: 0, minStillTime: 2 s}
flash:
  '1': {cfitype: '{cfiMode}'}
  '2': {strength: 99%, cfitype: clutter}
cfienhance:
  cfi: {cfitype: '{cfiMode}', signScale: 50%, signFilter: 8, velocity: 10%}
)";

TEST(BModeRoundTripTest, WrittenDocumentReadsBackToTheSameRecordsAndEquations) {
    const auto first = readDocument(script);
    // The tree has to go along with the value: without it the writer has only the defaults that
    // stand in for the equations.
    const std::string written = emitted(writeDocument(first.value, first.tree.get()));
    const auto second = readDocument(written);
    EXPECT_EQ(second.value, first.value);
    // The second text is compared with the first one and not with the script, since writing
    // already normalises spacing, units and defaults.
    EXPECT_EQ(emitted(writeDocument(second.value, second.tree.get())), written);

    // Both trees give the same records for the same inputs.
    const meta::Inputs inputs = {
        {"dynrange", Quantity(52, UnitType::dB)},
        {"noisefloor", Quantity(10, UnitType::dB)},
        {"smoothWeight", Quantity(60, UnitType::percent)},
        {"smoothScale", Quantity(40, UnitType::percent)},
        {"smoothScaleV", Quantity(30, UnitType::percent)},
        {"speckleSize", Quantity(0.2)},
        {"smoothKernel", Quantity(3)},
        {"edgeKernel", Quantity(5)},
        {"hfEdgeGain", Quantity(30, UnitType::percent)},
        {"gam_contrast", Quantity(10)},
        {"gam_brightness", Quantity(0)},
        {"gam_gain", Quantity(50, UnitType::percent)},
        {"gam_gamma", Quantity(0.2)},
        {"persistStrength", Quantity(50, UnitType::percent)},
        {"cfiPersist", Quantity(20, UnitType::percent)},
        {"cfiMode", std::string("power")},
        {"jpegQuality", Quantity(95, UnitType::percent)},
        {"enddepth", Quantity(12, UnitType::cm)},
        {"ag_targetGain", Quantity(22, UnitType::dB)},
        {"ag_smooth", Quantity(10)},
        {"debug", true},
    };
    // The inputs give a value for each variable named in the script, so all its equations can be
    // evaluated.
    const BModeDocument made = first.produce(inputs);
    // The second tree was built from the written text, so equal results show that the equations
    // kept their meaning and not just their spelling.
    EXPECT_EQ(second.produce(inputs), made);
    EXPECT_EQ(made.enhance.at("1").scalev, boost::optional<std::uint8_t>(30));
    // Strength comes from cfiPersist and the type from the text of cfiMode, which is matched to
    // the enumerator by name.
    EXPECT_EQ(made.persist.at("cfi"), (PersistInfo{20, CfiType::power}));
    // The same cfiMode input also drives this section and cfienhance below.
    EXPECT_EQ(made.flash.at("1").cfitype, CfiType::power);
    EXPECT_EQ(made.cfienhance.at("cfi").cfitype, CfiType::power);
    EXPECT_EQ(made.autogain.at("1").depth, 12);
    EXPECT_TRUE(made.automotion.at("1").debug);

    // Flow records on one line, the others one key per line, constants in their units.
    EXPECT_THAT(written, HasSubstr("  1: {kernel: \"{edgeKernel}\", gain: \"{hfEdgeGain}\"}\n"
                                   "  2: {kernel: 5, gain: 40 %}\n"));
    // The script has 60dB and 5dB; constants are written with a space before the unit.
    EXPECT_THAT(written, HasSubstr("  m:\n    dynrange: 60 dB\n    noisefloor: 5 dB\n"));
    EXPECT_THAT(written, HasSubstr("  2: {strength: 99 %, cfitype: clutter}"));
    // The script gives 30mm, but the field is kept in cm and written in that unit.
    EXPECT_THAT(written, HasSubstr("    nfThresholdDepth: 3 cm\n"));
    // Likewise 2 s in the script becomes 2000 ms, the unit of this field.
    EXPECT_THAT(written, HasSubstr("    minStillTime: 2000 ms"));
    // Block '2' of gamma has no content in the script. It is kept as an empty map instead of being
    // dropped, and the next section follows directly.
    EXPECT_THAT(written, HasSubstr("  2: {}\nscurve:"));
}

TEST(BModeRoundTripTest, SectionsStayInFieldOrderAndBlocksInNameOrder) {
    // The text deliberately disagrees with both orders: edge stands before envlog, and the blocks
    // come as 2, 10, 1.
    const auto producer = readDocument("edge:\n"
                                       "  '2': {kernel: 2}\n"
                                       "  '10': {kernel: 6}\n"
                                       "  '1': {kernel: 1}\n"
                                       "envlog:\n"
                                       "  '1': {dynrange: 1dB, noisefloor: 1dB, decim: 1, "
                                       "filter: 1}\n");
    const std::string written = emitted(writeDocument(producer.value, producer.tree.get()));
    // Sections follow the field list of BModeDocument. Block names sort as text, so 10 comes
    // before 2, and sections absent from the input are not written.
    EXPECT_EQ(written, "envlog:\n"
                       "  1:\n"
                       "    dynrange: 1 dB\n"
                       "    noisefloor: 1 dB\n"
                       "    decim: 1\n"
                       "    filter: 1\n"
                       "edge:\n"
                       "  1: {kernel: 1}\n"
                       "  10: {kernel: 6}\n"
                       "  2: {kernel: 2}");
}

} // namespace
} // namespace qov::sequence::test
