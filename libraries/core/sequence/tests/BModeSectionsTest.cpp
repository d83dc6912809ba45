/*
 * Checks the codecs of single B-mode sections against exact error messages and exact YAML text.
 * Two table helpers wrap a block under the name '1' of its section, and compare either the reading
 * error or the text written back with the same tree. Most tests then keep the producer of a block
 * with an equation and feed it inputs, where the limits are applied again to the computed value.
 * The last tests check whole records without any YAML, and sections or blocks that are not maps.
 */
#include "core/sequence/tests/BModeDocument.h"
#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

namespace qov::sequence::test {
namespace {

using ::testing::StartsWith;

// Rows are filled by position, block first. An empty `expected` means success only in
// expectReadErrors; expectRewritten compares it literally.
struct Case {
    std::string block;
    /// The error's text after the section and block prefixes ("" when the block reads), or
    /// the block as written back.
    std::string expected;
};

// Uses EXPECT and not ASSERT, so one failing row does not hide the others; the streamed section
// and block tell which row it was.
void expectReadErrors(const std::string& section, std::initializer_list<Case> cases) {
    // Errors are wrapped from the outside in: the section, then the block, then usually the field,
    // as in "Node 'edge': Node '1': Node 'kernel': ...".
    const std::string prefix = "Node '" + section + "': Node '1': ";
    for (const auto& c : cases) {
        // A block that reads gives "" without any prefix, so the prefix is joined only when an
        // error is expected.
        EXPECT_EQ(bModeReadError(oneBlock(section, c.block)),
                  c.expected.empty() ? "" : prefix + c.expected)
            << section << " " << c.block;
    }
}

void expectRewritten(const std::string& section, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        // The block is written with the tree it was read with, so a row can expect an equation as
        // well as a constant.
        EXPECT_EQ(rewrittenBlock(section, c.block), c.expected) << section << " " << c.block;
    }
}

/// The block's map with `extra` before `rest`: a key given twice is read from its first
/// occurrence, so `extra` may replace a value of `rest`.
std::string with(const std::string& extra, const std::string& rest) {
    // Both arguments come without braces and must not be empty, or a stray comma is left. For
    // example "depth: 50cm" before "depth: 10cm" gives a map that reads as 50 cm.
    return "{" + extra + ", " + rest + "}";
}

TEST(EdgeInfoTest, ReadWriteAndEvaluate) {
    // The value is converted to the type of the field before its limits are checked. So 7 fits a
    // uint8 and fails on the maximum of 6, while 300 does not fit and fails on the conversion. A
    // percentage without its unit is refused, and an unknown key is answered with the list of
    // valid ones.
    expectReadErrors(
        "edge", {
                    {"{kernel: 0, gain: 0%}", ""},
                    {"{kernel: 6, gain: 500 %}", ""},
                    {"{kernel: 7}", "Node 'kernel': Value 7 for kernel is greater than max of 6"},
                    {"{kernel: 1, gain: 501%}",
                     "Node 'gain': Value 501 for gain is greater than max of 500"},
                    {"{gain: 40%}", "Node 'kernel': Missing node 'kernel'"},
                    {"{kernel: 1, gain: 40}", "Node 'gain': Could not parse constant value: '40'"},
                    {"{kernel: abc}", "Node 'kernel': Cannot parse 'abc' as equation or uint8"},
                    {"{kernel: 300}", "Node 'kernel': Failed to convert 300 to uint8: bad numeric "
                                      "conversion: positive overflow"},
                    {"{kernel: 1, weight: 1}",
                     "Node 'weight': Unexpected node, valid tags are: 'kernel', 'gain'"},
                });
    // The tilde is YAML's null. For an optional field it counts as absent, so gain takes its
    // default of 100.
    EXPECT_EQ(readDocument(oneBlock("edge", "{kernel: 5, gain: ~}")).value.edge.at("1"),
              (EdgeInfo{5, 100}));
    // Kernel is required and is written even at 0, whereas a gain equal to its default of 100 is
    // left out. The output follows the field order, whatever the order in the input.
    expectRewritten("edge",
                    {
                        {"{kernel: 5}", "{kernel: 5}"},
                        {"{kernel: 0, gain: 100%}", "{kernel: 0}"},
                        {"{kernel: 5, gain: 40 %}", "{kernel: 5, gain: 40 %}"},
                        {"{gain: 150%, kernel: 2}", "{kernel: 2, gain: 150 %}"},
                        // An equation is written back even while its field holds the default.
                        {"{kernel: '{edgeKernel}', gain: '{hfEdgeGain}'}",
                         "{kernel: \"{edgeKernel}\", gain: \"{hfEdgeGain}\"}"},
                    });
    // Reading succeeds without a value for edgeKernel; the inputs are needed only when the
    // producer is evaluated.
    const auto producer = readDocument(oneBlock("edge", "{kernel: '{edgeKernel}'}"));
    EXPECT_EQ(producer.produce({{"edgeKernel", Quantity(5)}}).edge.at("1").kernel, 5);
    // The limit of 6 holds for computed values too, but can only be applied at evaluation. The
    // message is compared by its beginning, up to "when evaluating".
    EXPECT_THAT(evaluationError(producer, {{"edgeKernel", Quantity(7)}}),
                StartsWith("Value 7 for kernel is greater than max of 6 when evaluating"));
}

TEST(GammaInfoTest, ReadWriteAndEvaluate) {
    // Both ends of a range are allowed, as the first two rows show with -500 and 500. In the row
    // with contrast 600 and the unknown key offset, the contrast error is the one reported: known
    // fields are read before leftover keys are looked at.
    expectReadErrors(
        "gamma", {
                     {"{contrast: -500, brightness: 500, gain: 0%, gamma: -1}", ""},
                     {"{contrast: 500, brightness: -500, gain: 100%}", ""},
                     {"{contrast: -501}",
                      "Node 'contrast': Value -501 for contrast is less than min of -500"},
                     {"{contrast: 501}",
                      "Node 'contrast': Value 501 for contrast is greater than max of 500"},
                     {"{brightness: -501}",
                      "Node 'brightness': Value -501 for brightness is less than min of -500"},
                     {"{brightness: 501}",
                      "Node 'brightness': Value 501 for brightness is greater than max of 500"},
                     {"{gain: 101%}", "Node 'gain': Value 101 for gain is greater than max of 100"},
                     {"{gain: 50}", "Node 'gain': Could not parse constant value: '50'"},
                     {"{user: maybe}", "Node 'user': Cannot parse 'maybe' as equation or boolean"},
                     {"{offset: 1}", "Node 'offset': Unexpected node, valid tags are: 'contrast', "
                                     "'brightness', 'gamma', 'gain', 'user'"},
                     {"{contrast: 600, offset: 1}",
                      "Node 'contrast': Value 600 for contrast is greater than max of 500"},
                     // A plain value beside an equation is still checked while reading.
                     {"{contrast: '{gam_contrast}', gain: 150%}",
                      "Node 'gain': Value 150 for gain is greater than max of 100"},
                 });
    // An empty block reads as defaults and is written as {}. Fields equal to their default
    // disappear, here gamma at 1 and user at false. Doubles are written with 17 significant
    // digits, enough to read back the same value, which is why 0.2 becomes 0.20000000000000001.
    expectRewritten("gamma",
                    {
                        {"", "{}"},
                        {"{gamma: 1.0, user: true}", "user: true"},
                        {"{contrast: -20, gamma: 0.2, gain: 50%, user: true}",
                         "contrast: -20\ngamma: 0.20000000000000001\ngain: 50 %\nuser: true"},
                        {"{gain: 50 %, user: false}", "gain: 50 %"},
                        {"{contrast: '{gam_contrast}'}", "contrast: \"{gam_contrast}\""},
                    });
    const auto producer = readDocument(oneBlock("gamma", "{contrast: '{gam_contrast}'}"));
    // Until it is evaluated, a field with an equation keeps its default, so the record cannot be
    // told from an untouched one.
    EXPECT_EQ(producer.value.gamma.at("1"), GammaInfo{});
    // The plain value 600 fails while reading; through an equation the same value fails here
    // instead.
    EXPECT_THAT(evaluationError(producer, {{"gam_contrast", Quantity(600)}}),
                StartsWith("Value 600 for contrast is greater than max of 500 when evaluating"));
}

TEST(SCurveInfoTest, ReadAndWrite) {
    // Negative numbers pass for a and e. A number with a unit is refused, as these fields are
    // plain doubles.
    expectReadErrors("scurve",
                     {
                         {"{a: -1, b: 0, e: -3.5}", ""},
                         {"{c: 1}", "Node 'c': Unexpected node, valid tags are: 'a', 'b', 'e'"},
                         {"{a: 2cm}", "Node 'a': Cannot parse '2cm' as equation or double"},
                     });
    // A block with a name but no content is still a block, and holds the defaults.
    EXPECT_EQ(readDocument(oneBlock("scurve", "")).value.scurve.at("1"), SCurveInfo{});
    // The value 1.0 for b is its default and is dropped, but an equation for b is written, since
    // its result is not known yet.
    expectRewritten("scurve", {
                                  {"", "{}"},
                                  {"{a: 0.1, b: 1.0, e: 1.4}",
                                   "{a: 0.10000000000000001, e: 1.3999999999999999}"},
                                  {"{b: '{sb}'}", "{b: \"{sb}\"}"},
                              });
}

TEST(ScaleInfoTest, ReadWriteAndEvaluate) {
    // Limits are inclusive, so 0, 24 and 100 pass where 25 and 101 fail. In the last row the
    // equation for weight is left for later, while the constant scale beside it is checked at
    // once.
    expectReadErrors(
        "scale",
        {
            {"{weight: 0%, scale: 100%, filterin: 24, filterout: 0}", ""},
            {"{weight: 101%}", "Node 'weight': Value 101 for weight is greater than max of 100"},
            {"{scale: 101%}", "Node 'scale': Value 101 for scale is greater than max of 100"},
            {"{filterin: 25}", "Node 'filterin': Value 25 for filterin is greater than max of 24"},
            {"{filterout: 25}",
             "Node 'filterout': Value 25 for filterout is greater than max of 24"},
            {"{weight: 80}", "Node 'weight': Could not parse constant value: '80'"},
            {"{gain: 1}", "Node 'gain': Unexpected node, valid tags are: 'weight', 'scale', "
                          "'filterin', 'filterout'"},
            {"{weight: '{w}', scale: 150%}",
             "Node 'scale': Value 150 for scale is greater than max of 100"},
        });
    // The defaults in field order are weight 100, scale 50 and both filters 0. They explain which
    // keys vanish from the rewritten rows below.
    EXPECT_EQ(readDocument(oneBlock("scale", "")).value.scale.at("1"), (ScaleInfo{100, 50, 0, 0}));
    expectRewritten("scale", {
                                 {"", "{}"},
                                 {"{weight: 80%, scale: 50%, filterin: 0, filterout: 3}",
                                  "{weight: 80 %, filterout: 3}"},
                                 {"{weight: '{w}'}", "{weight: \"{w}\"}"},
                             });
    const auto producer = readDocument(oneBlock("scale", "{weight: '{w}'}"));
    // The equation has not run, so the default of 100 is seen here and not 0.
    EXPECT_EQ(producer.value.scale.at("1").weight, 100);
    // The input carries its unit, as the percent field expects; 120 then breaks the maximum of
    // 100.
    EXPECT_THAT(evaluationError(producer, {{"w", Quantity(120, UnitType::percent)}}),
                StartsWith("Value 120 for weight is greater than max of 100 when evaluating"));
}

TEST(PersistInfoTest, ReadWriteAndEvaluate) {
    // Keys are case-sensitive: 'Strength' is unknown even when 'strength' is present. As with the
    // edge kernel, 101 reaches the range check but 300 already fails to fit a uint8.
    expectReadErrors(
        "persist",
        {
            {"{strength: 100%}", ""},
            {"{strength: 101%}",
             "Node 'strength': Value 101 for strength is greater than max of 100"},
            {"{strength: 50}", "Node 'strength': Could not parse constant value: '50'"},
            {"{strength: 300%}", "Node 'strength': Failed to convert 300 to uint8: bad numeric "
                                 "conversion: positive overflow"},
            {"{cfitype: power}", "Node 'strength': Missing node 'strength'"},
            {"{strength: 1%, Strength: 1}",
             "Node 'Strength': Unexpected node, valid tags are: 'strength', 'cfitype'"},
        });
    // Strength is required and therefore written even at 0 %. The type is optional: null leaves it
    // unset and nothing is written, while a type that is given is kept.
    expectRewritten("persist", {
                                   {"{strength: 50%}", "{strength: 50 %}"},
                                   {"{strength: 0%, cfitype: ~}", "{strength: 0 %}"},
                                   {"{strength: 50%, cfitype: velocity}",
                                    "{strength: 50 %, cfitype: velocity}"},
                                   {"{strength: '{cfiPersist}', cfitype: '{cfiMode}'}",
                                    "{strength: \"{cfiPersist}\", cfitype: \"{cfiMode}\"}"},
                               });

    // An absent type empties whatever the record held.
    PersistInfo held{10, CfiType::power};
    // Decodes into a record that already holds values, to show that decoding does not merge with
    // them.
    meta::decodeRecord(held, YAML::Load("{strength: 20%}"));
    EXPECT_EQ(held, (PersistInfo{20, boost::none}));

    const auto producer =
        readDocument(oneBlock("persist", "{strength: '{persistStrength}', cfitype: '{cfiMode}'}"));
    // A pending equation leaves the optional type set to velocity, not empty as an absent key
    // does. Strength, which is required, holds 0 meanwhile.
    EXPECT_EQ(producer.value.persist.at("1"), (PersistInfo{0, CfiType::velocity}));
    // Both variables are supplied on each call, because the block has two equations. Only the
    // strength varies, so a failure can be traced to it.
    const auto inputs = [](double strength) {
        return meta::Inputs{{"persistStrength", Quantity(strength, UnitType::percent)},
                            {"cfiMode", std::string("power")}};
    };
    // Evaluation replaces both placeholders, 0 and velocity, by the values from the inputs.
    EXPECT_EQ(producer.produce(inputs(20)).persist.at("1"), (PersistInfo{20, CfiType::power}));
    EXPECT_THAT(evaluationError(producer, inputs(120)),
                StartsWith("Value 120 for strength is greater than max of 100 when evaluating"));
}

TEST(FlashSuppressInfoTest, ReadWriteAndEvaluate) {
    // Unlike in persist, the type is required here and strength is optional. A null type is
    // reported as missing, in the same words as a type that is not there.
    expectReadErrors(
        "flash", {
                     {"{cfitype: clutter, strength: 0%}", ""},
                     {"{strength: 99%}", "Node 'cfitype': Missing node 'cfitype'"},
                     {"{cfitype: ~}", "Node 'cfitype': Missing node 'cfitype'"},
                     {"{cfitype: power, strength: 101%}",
                      "Node 'strength': Value 101 for strength is greater than max of 100"},
                     {"{cfitype: power, Strength: 1}",
                      "Node 'Strength': Unexpected node, valid tags are: 'strength', 'cfitype'"},
                 });
    // Strength falls back to 100, so a block naming just its type is complete.
    EXPECT_EQ(readDocument(oneBlock("flash", "{cfitype: power}")).value.flash.at("1"),
              (FlashSuppressInfo{100, CfiType::power}));
    // Strength is written before the type although the first two rows do not need both: 100 is the
    // default and is left out, 99 is kept in its place in the field order.
    expectRewritten("flash",
                    {
                        {"{cfitype: power}", "{cfitype: power}"},
                        {"{strength: 99%, cfitype: power}", "{strength: 99 %, cfitype: power}"},
                        {"{strength: '{s}', cfitype: '{cfiMode}'}",
                         "{strength: \"{s}\", cfitype: \"{cfiMode}\"}"},
                    });
    // The enumerator is given to the inputs as text and converted when the equation is evaluated.
    const auto producer = readDocument(oneBlock("flash", "{cfitype: '{cfiMode}'}"));
    EXPECT_EQ(producer.produce({{"cfiMode", std::string("power")}}).flash.at("1").cfitype,
              CfiType::power);

    // A record that was never read names no type and cannot be written.
    BModeDocument unread;
    // No YAML is read here, so the type keeps its initial value, which matches no enumerator name.
    unread.flash["1"] = FlashSuppressInfo{};
    // The failure comes from turning the type into text while writing. No tree is passed, so there
    // is no equation that could be written in its place.
    EXPECT_EQ(qov::test::errorOf([&] { writeDocument(unread); }), "Unrecognized CfiType: -1");
}

TEST(JpegInfoTest, ReadWriteAndEvaluate) {
    // The last row has two faults, an unknown key and no quality. The missing field is reported,
    // since the known fields are gone through first.
    expectReadErrors(
        "compress",
        {
            {"{quality: 0%}", ""},
            {"{quality: 100%}", ""},
            {"{quality: 101%}", "Node 'quality': Value 101 for quality is greater than max of 100"},
            {"{quality: 90}", "Node 'quality': Could not parse constant value: '90'"},
            {"{quality: 90%, strength: 1}",
             "Node 'strength': Unexpected node, valid tags are: 'quality'"},
            {"{strength: 1}", "Node 'quality': Missing node 'quality'"},
        });
    // The single field is required, so it is written in both rows, once as a constant and once as
    // an equation.
    expectRewritten("compress", {
                                    {"{quality: 90%}", "{quality: 90 %}"},
                                    {"{quality: '{q}'}", "{quality: \"{q}\"}"},
                                });
    const auto producer = readDocument(oneBlock("compress", "{quality: '{q}'}"));
    // Just above the limit: 100 % is accepted in the table above, 101 % is not, whether written
    // out or computed.
    EXPECT_THAT(evaluationError(producer, {{"q", Quantity(101, UnitType::percent)}}),
                StartsWith("Value 101 for quality is greater than max of 100 when evaluating"));
}

// Kept without braces so that `with` can put other keys in front; a test that needs it unchanged
// adds the braces itself.
const std::string autoGainRequired = "dynrange: 52dB, noisefloor: 10dB, depth: 10cm, "
                                     "targetGain: 22dB, adjustThreshold: 1dB, deadThreshold: 3dB";
// The same values as they are written: one key per line, a space before each unit, and no newline
// at the end, so that tests can append "\n" and further keys.
const std::string autoGainWritten = "dynrange: 52 dB\nnoisefloor: 10 dB\ndepth: 10 cm\n"
                                    "targetGain: 22 dB\nadjustThreshold: 1 dB\ndeadThreshold: 3 dB";

TEST(AutoGainInfoTest, ReadErrors) {
    // Each row changes just the keys it names; the values that follow from autoGainRequired keep
    // the rest of the block valid.
    const auto block = [](const std::string& extra) { return with(extra, autoGainRequired); };
    // Several faults give one message, for the first in field order: the row with only dynrange,
    // noisefloor and an unknown gain reports the missing depth. A missing unit has two wordings, a
    // parse error for targetGain and "Cannot convert from unitless to cm" for depth. Depth also
    // takes fractions, so 50.5 is judged by its limit and not refused as a number.
    expectReadErrors(
        "autogain",
        {
            {block("dynrange: 100dB, median: 2, gridx: 1, gridy: 25, depth: 0cm"), ""},
            {block("depth: 50cm, nfThresholdDepth: 5cm, strength: ~"), ""},
            {block("dynrange: 101dB"),
             "Node 'dynrange': Value 101 for dynrange is greater than max of 100"},
            {block("deadThreshold: 101dB"),
             "Node 'deadThreshold': Value 101 for deadThreshold is greater than max of 100"},
            {block("strength: 101%"),
             "Node 'strength': Value 101 for strength is greater than max of 100"},
            {block("median: 3"), "Node 'median': Value 3 for median is greater than max of 2"},
            {block("gridx: 0"), "Node 'gridx': Value 0 for gridx is less than min of 1"},
            {block("gridy: 26"), "Node 'gridy': Value 26 for gridy is greater than max of 25"},
            {block("depth: -1cm"), "Node 'depth': Value -1 for depth is less than min of 0"},
            {block("depth: 50.5cm"),
             "Node 'depth': Value 50.5 for depth is greater than max of 50"},
            {block("nfThresholdDepth: 5.1cm"),
             "Node 'nfThresholdDepth': Value 5.1 for nfThresholdDepth is greater than max of 5"},
            {block("nfThresholdDepth: -1cm"),
             "Node 'nfThresholdDepth': Value -1 for nfThresholdDepth is less than min of 0"},
            {block("targetGain: 20"), "Node 'targetGain': Could not parse constant value: '20'"},
            {block("targetGain: 20cm"), "Node 'targetGain': Cannot convert from cm to dB"},
            {block("depth: 10"), "Node 'depth': Cannot convert from unitless to cm"},
            {block("dynrange: ~"), "Node 'dynrange': Missing node 'dynrange'"},
            {"{dynrange: 52dB, noisefloor: 10dB, gain: 1}", "Node 'depth': Missing node 'depth'"},
            {"", "Node 'dynrange': Missing node 'dynrange'"},
            {block("gain: 1"), "Node 'gain': Unexpected node, valid tags are: 'dynrange', "
                               "'noisefloor', 'depth', 'targetGain', 'adjustThreshold', "
                               "'deadThreshold', 'strength', 'smooth', 'median', 'nfThreshold', "
                               "'nfThresholdDepth', 'gridx', 'gridy', 'vsound'"},
        });
}

TEST(AutoGainInfoTest, DefaultsUnitsWritingAndEvaluation) {
    // Only the fields named in autoGainRequired are set, so the comparison below also checks that
    // the other ones are left at their defaults.
    AutoGainInfo expected;
    expected.dynrange = 52;
    expected.noisefloor = 10;
    expected.depth = 10;
    expected.targetGain = 22;
    expected.adjustThreshold = 1;
    expected.deadThreshold = 3;
    EXPECT_EQ(
        readDocument(oneBlock("autogain", "{" + autoGainRequired + "}")).value.autogain.at("1"),
        expected);
    // Equality alone would hold for whatever default the type has, so two of the values are stated
    // outright. The first rewriting row below relies on them.
    EXPECT_EQ(expected.strength, 75);
    EXPECT_EQ(expected.vsound, 1540);

    const auto block = [](const std::string& extra) { return with(extra, autoGainRequired); };
    // Strength at 75, vsound at 1540 and gridx at 5 are defaults and vanish. A threshold depth of
    // 30mm is converted and written as 3 cm. An equation takes the place of its field in the
    // order, so depth stays between noisefloor and targetGain even though it was given after
    // smooth.
    expectRewritten(
        "autogain",
        {
            {block("strength: 75%, vsound: 1540 m/s, gridx: 5"), autoGainWritten},
            {block("nfThresholdDepth: 30mm"), autoGainWritten + "\nnfThresholdDepth: 3 cm"},
            {block("vsound: 1480 m/s, strength: 60%"),
             autoGainWritten + "\nstrength: 60 %\nvsound: 1480 m/s"},
            {block("smooth: '{ag_smooth}', depth: '{enddepth}'"),
             "dynrange: 52 dB\nnoisefloor: 10 dB\ndepth: \"{enddepth}\"\ntargetGain: 22 dB\n"
             "adjustThreshold: 1 dB\ndeadThreshold: 3 dB\nsmooth: \"{ag_smooth}\""},
        });

    // Depth now occurs twice, as the equation and as 10cm; the first one counts.
    const auto producer = readDocument(oneBlock("autogain", block("depth: '{enddepth}'")));
    // A zero here confirms that the later 10cm was not read.
    EXPECT_EQ(producer.value.autogain.at("1").depth, 0);
    // Inputs may come in another unit of length: 100 mm is converted to the 10 cm of the field.
    EXPECT_EQ(producer.produce({{"enddepth", Quantity(100, UnitType::mm)}}).autogain.at("1").depth,
              10);
    // Reading cannot see this fault; the maximum of 50 cm is applied once the equation has its
    // value.
    EXPECT_THAT(evaluationError(producer, {{"enddepth", Quantity(60, UnitType::cm)}}),
                StartsWith("Value 60 for depth is greater than max of 50 when evaluating"));
}

// Bare keys again, to be completed by `with` or by plain braces.
const std::string autoContactFields = "checkingPeriod: 200ms, lowPowerThreshold: 3000ms, "
                                      "framePeriod: 250ms, dynrange: 52dB, noisefloor: 10dB, "
                                      "threshold: 2dB";

TEST(AutoContactInfoTest, ReadErrors) {
    const auto block = [](const std::string& extra) { return with(extra, autoContactFields); };
    // Units are converted first, then the number is fitted to its type, then the limits are
    // checked. So 5s passes as 5000 and 6s is reported as 6000, while 70000ms exceeds the 65535 of
    // a uint16 and never reaches the limit of 5000. For the same reason -5ms is a conversion error
    // and not a value below 1. In the row with a null framePeriod, the null comes first and hides
    // the 250ms that follows.
    expectReadErrors(
        "autocontact",
        {
            {block("checkingPeriod: 1ms, lowPowerThreshold: 1000ms, framePeriod: 0ms"), ""},
            {block("checkingPeriod: 5s, lowPowerThreshold: 20s, framePeriod: 1000ms"), ""},
            {block("dynrange: 0dB, noisefloor: 100dB, threshold: 100 dB"), ""},
            {block("checkingPeriod: 0ms"),
             "Node 'checkingPeriod': Value 0 for checkingPeriod is less than min of 1"},
            {block("checkingPeriod: 5001ms"),
             "Node 'checkingPeriod': Value 5001 for checkingPeriod is greater than max of 5000"},
            {block("checkingPeriod: 6s"),
             "Node 'checkingPeriod': Value 6000 for checkingPeriod is greater than max of 5000"},
            {block("lowPowerThreshold: 999ms"),
             "Node 'lowPowerThreshold': Value 999 for lowPowerThreshold is less than min of 1000"},
            {block("lowPowerThreshold: 20001ms"), "Node 'lowPowerThreshold': Value 20001 for "
                                                  "lowPowerThreshold is greater than max of 20000"},
            {block("framePeriod: 1001ms"),
             "Node 'framePeriod': Value 1001 for framePeriod is greater than max of 1000"},
            {block("threshold: 101dB"),
             "Node 'threshold': Value 101 for threshold is greater than max of 100"},
            {block("checkingPeriod: 200"),
             "Node 'checkingPeriod': Could not parse constant value: '200'"},
            {block("checkingPeriod: 70000ms"), "Node 'checkingPeriod': Failed to convert 70000 to "
                                               "uint16: bad numeric conversion: positive overflow"},
            {block("checkingPeriod: -5ms"), "Node 'checkingPeriod': Failed to convert -5 to "
                                            "uint16: bad numeric conversion: negative overflow"},
            {block("dynrange: 300dB"), "Node 'dynrange': Failed to convert 300 to uint8: bad "
                                       "numeric conversion: positive overflow"},
            {block("framePeriod: 250dB"), "Node 'framePeriod': Cannot convert from dB to ms"},
            {block("gain: 1"), "Node 'gain': Unexpected node, valid tags are: 'checkingPeriod', "
                               "'lowPowerThreshold', 'framePeriod', 'dynrange', 'noisefloor', "
                               "'threshold'"},
            {block("framePeriod: ~, gain: 1"), "Node 'framePeriod': Missing node 'framePeriod'"},
            {block("dynrange: '{dynrange}', noisefloor: '{noisefloor}', threshold: 101dB"),
             "Node 'threshold': Value 101 for threshold is greater than max of 100"},
        });
}

TEST(AutoContactInfoTest, WritingAndEvaluation) {
    // This block is written in full in each row below, since none of its fields is left out for
    // having a certain value.
    const std::string written = "checkingPeriod: 200 ms\nlowPowerThreshold: 3000 ms\n"
                                "framePeriod: 250 ms\ndynrange: 52 dB\nnoisefloor: 10 dB\n"
                                "threshold: 2 dB";
    const auto block = [](const std::string& extra) { return with(extra, autoContactFields); };
    // One second is written as 1000 ms, the unit of the field, and a threshold of 0 dB stays in
    // the text. Equations are written in quotes, with constants around them unchanged.
    expectRewritten(
        "autocontact",
        {
            {"{" + autoContactFields + "}", written},
            {block("checkingPeriod: 1s, threshold: 0dB"),
             "checkingPeriod: 1000 ms\nlowPowerThreshold: 3000 ms\nframePeriod: 250 ms\n"
             "dynrange: 52 dB\nnoisefloor: 10 dB\nthreshold: 0 dB"},
            {block("dynrange: '{dynrange}', noisefloor: '{noisefloor}'"),
             "checkingPeriod: 200 ms\nlowPowerThreshold: 3000 ms\nframePeriod: 250 ms\n"
             "dynrange: \"{dynrange}\"\nnoisefloor: \"{noisefloor}\"\nthreshold: 2 dB"},
        });
    // The equation stands before the 52dB of autoContactFields and therefore replaces it.
    const auto producer = readDocument(oneBlock("autocontact", block("dynrange: '{dynrange}'")));
    // The value is 0 and not 52, so the constant further on in the block was ignored.
    EXPECT_EQ(producer.value.autocontact.at("1").dynrange, 0);
    EXPECT_EQ(
        producer.produce({{"dynrange", Quantity(52, UnitType::dB)}}).autocontact.at("1").dynrange,
        52);
    // The value 120 would fit the uint8, so it is the maximum of 100 that stops it.
    EXPECT_THAT(evaluationError(producer, {{"dynrange", Quantity(120, UnitType::dB)}}),
                StartsWith("Value 120 for dynrange is greater than max of 100 when evaluating"));
}

TEST(AutoMotionInfoTest, ReadWriteAndEvaluate) {
    // The three required keys; debug is the optional one, and the rows add it where they need it.
    const std::string fields = "scale: 50%, threshold: 10, sensitivity: 3";
    const auto block = [&fields](const std::string& extra) { return with(extra, fields); };
    // Threshold and sensitivity accept the whole span of a uint8, 0 to 255, so 300 fails as a
    // conversion and not as a range. The fraction 1.5 is refused outright and not rounded.
    expectReadErrors(
        "automotion",
        {
            {block("scale: 0%, threshold: 0, sensitivity: 255"), ""},
            {block("scale: 100%, threshold: 255, sensitivity: 0, debug: ~"), ""},
            {block("scale: 101%"), "Node 'scale': Value 101 for scale is greater than max of 100"},
            {block("scale: 50"), "Node 'scale': Could not parse constant value: '50'"},
            {block("threshold: 1.5"), "Node 'threshold': Cannot parse '1.5' as equation or uint8"},
            {block("threshold: 300"), "Node 'threshold': Failed to convert 300 to uint8: bad "
                                      "numeric conversion: positive overflow"},
            {block("debug: maybe"), "Node 'debug': Cannot parse 'maybe' as equation or boolean"},
            {"{scale: 50%, threshold: 10}", "Node 'sensitivity': Missing node 'sensitivity'"},
            {block("gain: 1"), "Node 'gain': Unexpected node, valid tags are: 'scale', "
                               "'threshold', 'sensitivity', 'debug'"},
        });
    // A null debug reads as its default, false.
    EXPECT_EQ(readDocument(oneBlock("automotion", block("debug: ~"))).value.automotion.at("1"),
              (AutoMotionInfo{50, 10, 3, false}));
    // Debug is written when it is true or has an equation, and left out when it is merely false.
    expectRewritten(
        "automotion",
        {
            {"{" + fields + "}", "{scale: 50 %, threshold: 10, sensitivity: 3}"},
            {block("debug: true"), "{scale: 50 %, threshold: 10, sensitivity: 3, debug: true}"},
            // Its equation is written back while debug still holds false.
            {block("debug: '{debug}'"),
             "{scale: 50 %, threshold: 10, sensitivity: 3, debug: \"{debug}\"}"},
        });
    // The equation precedes the constant 50% for the same key and wins over it.
    const auto producer = readDocument(oneBlock("automotion", block("scale: '{s}'")));
    EXPECT_THAT(evaluationError(producer, {{"s", Quantity(120, UnitType::percent)}}),
                StartsWith("Value 120 for scale is greater than max of 100 when evaluating"));
}

TEST(AutoHeartRateInfoTest, ReadErrors) {
    // No field is required here, so each row can name just the keys it tests. Infinities fail on
    // the side they lie on. NaN is reported as below the minimum: a plain "value < 0" is false for
    // NaN, so a change to the range check must keep NaN from slipping through. Limits apply in the
    // unit of the field, hence 10 s passes as 10000 ms.
    expectReadErrors(
        "autohr",
        {
            {"{axialGridSize: 1, latGridSize: 25, framesToAnalyze: 1000, scaleFactor: 100%}", ""},
            {"{dftMagThresh: 0, updateInterval: 0 s, minStillTime: 10000 ms}", ""},
            {"{dftMagThresh: 1000, updateInterval: 60 s, minStillTime: 10 s}", ""},
            {"{filter: 255, minFrameRate: 255, debug: true}", ""},
            {"{axialGridSize: 0}",
             "Node 'axialGridSize': Value 0 for axialGridSize is less than min of 1"},
            {"{axialGridSize: 26}",
             "Node 'axialGridSize': Value 26 for axialGridSize is greater than max of 25"},
            {"{latGridSize: 26}",
             "Node 'latGridSize': Value 26 for latGridSize is greater than max of 25"},
            {"{framesToAnalyze: 1001}",
             "Node 'framesToAnalyze': Value 1001 for framesToAnalyze is greater than max of 1000"},
            {"{scaleFactor: 101%}",
             "Node 'scaleFactor': Value 101 for scaleFactor is greater than max of 100"},
            {"{dftMagThresh: -0.5}",
             "Node 'dftMagThresh': Value -0.5 for dftMagThresh is less than min of 0"},
            {"{dftMagThresh: 1000.5}",
             "Node 'dftMagThresh': Value 1000.5 for dftMagThresh is greater than max of 1000"},
            {"{dftMagThresh: .nan}",
             "Node 'dftMagThresh': Value nan for dftMagThresh is less than min of 0"},
            {"{dftMagThresh: .inf}",
             "Node 'dftMagThresh': Value inf for dftMagThresh is greater than max of 1000"},
            {"{dftMagThresh: -.inf}",
             "Node 'dftMagThresh': Value -inf for dftMagThresh is less than min of 0"},
            {"{updateInterval: 61 s}",
             "Node 'updateInterval': Value 61 for updateInterval is greater than max of 60"},
            {"{updateInterval: 60.5 s}",
             "Node 'updateInterval': Value 60.5 for updateInterval is greater than max of 60"},
            {"{updateInterval: 2}", "Node 'updateInterval': Cannot convert from unitless to s"},
            {"{minStillTime: 10001 ms}",
             "Node 'minStillTime': Value 10001 for minStillTime is greater than max of 10000"},
            {"{minStillTime: 500}", "Node 'minStillTime': Could not parse constant value: '500'"},
            {"{filter: 300}", "Node 'filter': Failed to convert 300 to uint8: bad numeric "
                              "conversion: positive overflow"},
            {"{gain: 1}", "Node 'gain': Unexpected node, valid tags are: 'axialGridSize', "
                          "'latGridSize', 'framesToAnalyze', 'scaleFactor', 'dftMagThresh', "
                          "'updateInterval', 'minStillTime', 'filter', 'minFrameRate', 'debug'"},
        });
}

TEST(AutoHeartRateInfoTest, DefaultsUnitsWritingAndEvaluation) {
    // The record is copied out, because the document that readDocument returns lives only until
    // the end of this statement.
    const AutoHeartRateInfo read =
        readDocument(oneBlock("autohr", "{updateInterval: 500 ms, minStillTime: 2 s}"))
            .value.autohr.at("1");
    // The two time fields use different units: 500 ms becomes 0.5 in seconds, and 2 s becomes 2000
    // in milliseconds.
    EXPECT_EQ(read.updateInterval, 0.5);
    EXPECT_EQ(read.minStillTime, 2000u);
    // This field and minFrameRate are absent from the text and show their defaults.
    EXPECT_EQ(read.axialGridSize, 10);
    EXPECT_EQ(read.minFrameRate, 18);

    // In the second row scaleFactor 50 %, updateInterval 2 s, filter 0 and minFrameRate 18 equal
    // their defaults, so only four of the eight keys come back. An interval given as 500 ms is
    // written as 0.5 s.
    expectRewritten(
        "autohr", {
                      {"{}", "{}"},
                      {"{axialGridSize: 5, latGridSize: 3, framesToAnalyze: 180, scaleFactor: 50%, "
                       "dftMagThresh: 200, updateInterval: 2 s, filter: 0, minFrameRate: 18}",
                       "axialGridSize: 5\nlatGridSize: 3\nframesToAnalyze: 180\ndftMagThresh: 200"},
                      {"{updateInterval: 500 ms, minStillTime: 2 s}",
                       "updateInterval: 0.5 s\nminStillTime: 2000 ms"},
                      {"{updateInterval: 0.1 s}", "updateInterval: 0.10000000000000001 s"},
                      {"{debug: true, scaleFactor: 60%}", "scaleFactor: 60 %\ndebug: true"},
                      {"{dftMagThresh: '{thresh}'}", "dftMagThresh: \"{thresh}\""},
                  });
    const auto producer = readDocument(oneBlock("autohr", "{dftMagThresh: '{thresh}'}"));
    // A plain number without a unit suits this field, in the inputs as in the text.
    EXPECT_EQ(producer.produce({{"thresh", Quantity(200)}}).autohr.at("1").dftMagThresh, 200);
    EXPECT_THAT(evaluationError(producer, {{"thresh", Quantity(1500)}}),
                StartsWith("Value 1500 for dftMagThresh is greater than max of 1000 when "
                           "evaluating"));
}

TEST(BModeSectionsTest, WholeRecordsAreCheckedInFieldOrder) {
    // Kernel is set before scalev, yet the expected error names scalev: the check goes through the
    // field list, where scalev comes earlier, and stops at the first fault.
    EnhanceInfo enhance;
    enhance.kernel = 11;
    enhance.scalev = 120;
    AutoHeartRateInfo autohr;
    // Set directly, without parsing, and expected to give the same message as .nan does in a
    // script.
    autohr.dftMagThresh = std::nan("");
    // Default records need not be valid. EnvLogInfo and AutoContactInfo start with a 0 where the
    // minimum is 1, so they pass only after their required fields are filled. FlashSuppressInfo
    // does pass, although writing it fails: the check covers ranges, not whether the type has a
    // name.
    const struct {
        std::function<void()> check;
        std::string error;
    } cases[] = {
        {[] { meta::checkRanges(EnvLogInfo{}); }, "Value 0 for decim is less than min of 1"},
        {[] { meta::checkRanges(AutoContactInfo{}); },
         "Value 0 for checkingPeriod is less than min of 1"},
        {[] {
             // The values stand in field order; 999 is one below the minimum and the only one out
             // of range.
             meta::checkRanges(AutoContactInfo{200, 999, 250, 52, 10, 2});
         },
         "Value 999 for lowPowerThreshold is less than min of 1000"},
        {[&enhance] { meta::checkRanges(enhance); },
         "Value 120 for scalev is greater than max of 100"},
        {[&autohr] { meta::checkRanges(autohr); },
         "Value nan for dftMagThresh is less than min of 0"},
        {[] { meta::checkRanges(EnhanceInfo{}); }, "no error"},
        {[] { meta::checkRanges(AutoGainInfo{}); }, "no error"},
        {[] { meta::checkRanges(AutoHeartRateInfo{}); }, "no error"},
        {[] { meta::checkRanges(FlashSuppressInfo{}); }, "no error"},
    };
    for (const auto& c : cases) {
        // A check that throws nothing is expected to give the text "no error".
        EXPECT_EQ(qov::test::errorOf(c.check), c.error);
    }
}

TEST(BModeSectionsTest, ABlockThatIsNoMapFailsUnderItsName) {
    // Only the prefixes are compared here; they show that the fault is pinned to the block and not
    // just to its section.
    EXPECT_THAT(bModeReadError("gamma:\n  '1': 5\n"), StartsWith("Node 'gamma': Node '1': "));
    // With the section itself not a map, no block is reached, so the message has no "Node '1'" in
    // it.
    EXPECT_EQ(bModeReadError("gamma: 5"), "Node 'gamma': Expected map");
}

} // namespace
} // namespace qov::sequence::test
