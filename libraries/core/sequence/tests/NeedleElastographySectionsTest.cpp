// The needle, elastography and spatial filter sections: "needle", "vibro", "strain",
// "spatialfilter".

#include "ProcessingDocument.h"

#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::processing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Four blocks whose values sit close to the defaults, so the number of keys each one writes back
// differs. Block 15 departs from the defaults in fftMagThresh (0.75) and fftEigenRatioThresh (50),
// 25 in fftMagThresh alone, and 35 and 45 in neither. A change to a default in NeedleInfo
// therefore shifts the counts expected below.
const char* const needlePreset = R"(
needle:
 15: {cannyThresh: 30, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
      fftMagThresh: 0.75, fftEigenRatioThresh: 50, motionSensitivity: 0, minFramesDetect: 1,
      minFramesDrop: 30, fadeBrightness: -10}
 25: {cannyThresh: 35, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
      fftMagThresh: 0.75, fftEigenRatioThresh: 100, motionSensitivity: 0, minFramesDetect: 1,
      minFramesDrop: 30, fadeBrightness: -10}
 35: {cannyThresh: 30, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
      fftMagThresh: 0.80, fftEigenRatioThresh: 100, motionSensitivity: 0, minFramesDetect: 1,
      minFramesDrop: 30, fadeBrightness: -10}
 45: {cannyThresh: 35, houghThresh: 30, minLength: 20, maxGap: 5, contourEigenRatioThresh: 0,
      fftMagThresh: 0.80, fftEigenRatioThresh: 100, motionSensitivity: 0, minFramesDetect: 1,
      minFramesDrop: 30, fadeBrightness: -10}
)";

// Wraps one block as section entry 15. The block must bring its own braces; an empty string leaves
// the entry null, which the tests use as a case of its own.
std::string needle(const std::string& block) {
    return "needle: {15: " + block + "}";
}

// Reads the preset, compares the fields, then checks which keys survive writing. Keys equal to
// their default are dropped on writing, so the written text is shorter than the preset while the
// values stay the same.
TEST(NeedleSection, PresetBlocksKeepOnlyWhatDiffersFromTheDefaults) {
    const auto doc = read(needlePreset);
    NeedleInfo expected;
    expected.cannyThresh = 30;
    expected.houghThresh = 30;
    expected.minLength = 20;
    expected.maxGap = 5;
    expected.contourEigenRatioThresh = 0;
    expected.fftMagThresh = 0.75;
    expected.fftEigenRatioThresh = 50;
    expected.minFramesDetect = 1;
    expected.minFramesDrop = 30;
    expected.fadeBrightness = -10;
    // Whole-record comparison: motionSensitivity is in the preset but not set on the expected
    // record, so its default has to be 0 for this to hold. The same goes for fields the preset
    // leaves out, such as overlayWeight.
    EXPECT_EQ(doc.needle.at("15"), expected);
    EXPECT_EQ(doc.needle.at("45").fftMagThresh, 0.8);
    EXPECT_EQ(doc.needle.at("45").overlayWeight, 0.85);

    // Each preset block has 11 keys. Block 15 loses motionSensitivity (0) and keeps 10; 25 also
    // loses fftEigenRatioThresh (100) and keeps 9; 35 and 45 also lose fftMagThresh (0.80) and
    // keep 8.
    const std::vector<std::pair<std::string, std::size_t>> keyCounts = {
        {"15", 10}, {"25", 9}, {"35", 8}, {"45", 8}};
    for (const auto& [name, count] : keyCounts) {
        EXPECT_THAT(writtenKeys(doc.needle.at(name)), SizeIs(count)) << name;
    }
    // ElementsAre compares order as well as content, so this pins the order in which the fields
    // are written. Reordering the fields of the record changes the output and breaks this check.
    EXPECT_THAT(writtenKeys(doc.needle.at("45")),
                ElementsAre("cannyThresh", "houghThresh", "minLength", "maxGap",
                            "contourEigenRatioThresh", "minFramesDetect", "minFramesDrop",
                            "fadeBrightness"));
    EXPECT_EQ(read(write(doc)), doc);

    // Three spellings of an empty block: an empty map, a null block, and a map whose keys have
    // null values. Each must give the defaults and be written as an empty map, so the entry 15
    // itself is kept even with nothing in it.
    for (const std::string block : {"{}", "", "{cannyThresh: ~, debug: }"}) {
        const auto empty = read(needle(block));
        EXPECT_EQ(empty.needle.at("15"), NeedleInfo{}) << block;
        EXPECT_EQ(write(empty), "needle:\n  15: {}") << block;
    }
}

// Limits are inclusive: a value on the bound reads and the next one past it fails, as with 255 and
// 255.5 for houghThresh. The error carries the path of nodes down to the field, so the shared
// prefix is built once.
TEST(NeedleSection, LimitsAndStillTime) {
    const std::string path = "Node 'needle': Node '15': ";
    // The minStillTime rows fail at different stages: 500 has no unit and 1.5s has a fraction, so
    // neither parses; 5 Hz parses but cannot become ms; 10001ms converts and then breaks the
    // range. For minFramesDrop, 256 does not fit uint8 and fails in the numeric conversion, with
    // no range message.
    expectCases({
        {needle("{cannyThresh: 1500}"),
         path + "Node 'cannyThresh': Value 1500 for cannyThresh is greater than max of 1000"},
        {needle("{houghThresh: 255}"), ""},
        {needle("{houghThresh: 255.5}"),
         path + "Node 'houghThresh': Value 255.5 for houghThresh is greater than max of 255"},
        {needle("{fftMagThresh: 1}"), ""},
        {needle("{fftMagThresh: 1.01}"),
         path + "Node 'fftMagThresh': Value 1.01 for fftMagThresh is greater than max of 1"},
        {needle("{maxGap: -1}"), path + "Node 'maxGap': Value -1 for maxGap is less than min of 0"},
        {needle("{minRoiWidth: 1}"), ""},
        {needle("{minRoiWidth: 0.5}"),
         path + "Node 'minRoiWidth': Value 0.5 for minRoiWidth is less than min of 1"},
        {needle("{fadeBrightness: -500}"), ""},
        {needle("{fadeBrightness: 500}"), ""},
        {needle("{fadeBrightness: -501}"),
         path + "Node 'fadeBrightness': Value -501 for fadeBrightness is less than min of -500"},
        {needle("{fadeBrightness: 501}"),
         path + "Node 'fadeBrightness': Value 501 for fadeBrightness is greater than max of 500"},
        {needle("{minStillTime: 10000ms}"), ""},
        {needle("{minStillTime: 10001ms}"),
         path + "Node 'minStillTime': Value 10001 for minStillTime is greater than max of 10000"},
        {needle("{minStillTime: 500}"),
         path + "Node 'minStillTime': Could not parse constant value: '500'"},
        {needle("{minStillTime: 1.5s}"),
         path + "Node 'minStillTime': Could not parse constant value: '1.5s'"},
        {needle("{minStillTime: 5 Hz}"),
         path + "Node 'minStillTime': Cannot convert from Hz to ms"},
        {needle("{minFramesDrop: 255, fadeGamma: -3}"), ""},
        {needle("{minFramesDrop: 256}"),
         path + "Node 'minFramesDrop': Failed to convert 256 to uint8: bad numeric conversion: "
                "positive overflow"},
    });
    // Keys are case sensitive, so a lower-case t makes the key unknown. The two checks pin the
    // start and the end of the list of valid tags and leave the middle open, so a field added
    // there does not break them.
    EXPECT_THAT(processingReadError(needle("{cannythresh: 1}")),
                StartsWith(path + "Node 'cannythresh': Unexpected node, valid tags are: "
                                  "'cannyThresh', 'houghThresh', 'minLength', "));
    EXPECT_THAT(processingReadError(needle("{cannythresh: 1}")),
                HasSubstr("'overlayWeight', 'debug'"));

    // The field holds milliseconds whatever unit the text uses: 10s becomes 10000, which is
    // exactly the upper limit and so is accepted.
    EXPECT_EQ(read(needle("{minStillTime: 10s}")).needle.at("15").minStillTime, 10000u);
    EXPECT_EQ(read(needle("{minStillTime: 2s}")).needle.at("15").minStillTime, 2000u);
    // Writing uses the field's own unit with a space before it, so 1500 ms is not turned into
    // seconds. Zero is the default time, hence 0ms in the text below leaves an empty block.
    EXPECT_EQ(write(read(needle("{minStillTime: 1500 ms, debug: true}"))),
              "needle:\n  15:\n    minStillTime: 1500 ms\n    debug: true");
    EXPECT_EQ(write(read(needle("{minStillTime: 0ms}"))), "needle:\n  15: {}");

    // An equation leaves its field at the default; a constant after it is still checked.
    const auto producer = parse(needle("{cannyThresh: '{c}', minRoiWidth: 2}"));
    // 100 is the default of cannyThresh, held until produce evaluates the equation with c = 7.
    // Code that reads producer.value directly sees such placeholders, not results.
    EXPECT_EQ(producer.value.needle.at("15").cannyThresh, 100);
    EXPECT_EQ(producer.produce({{"c", Quantity(7)}}).needle.at("15").cannyThresh, 7);
    // The constant is checked while parsing, before a value for c exists, so a bad preset is
    // reported without running produce.
    EXPECT_EQ(processingParseError(needle("{cannyThresh: '{c}', minRoiWidth: 0.5}")),
              path + "Node 'minRoiWidth': Value 0.5 for minRoiWidth is less than min of 1");
}

// The four acquisition keys are equations and the rest are constants. Of the constants, mode alone
// differs from its default; the expected output of rewrite relies on this.
const char* const vibroPreset = R"(
vibro:
 ve:
  prf: "{vibroPrf}"
  trigger: "{vibroTrigger}"
  shakeFreq: "{vibroShakeFreq}"
  numPulses: "{vibroPulses}"
  mode: wave
  lineskip: 5
  amplitude: 0.02
  smoothsz: 32
  lsesz: 32
)";

// Supplies the four required keys and pastes the rest behind the last one inside the same flow
// map. A non-empty argument must therefore start with a comma, as in ", mode: wave".
std::string vibro(const std::string& rest) {
    return "vibro: {ve: {prf: 2kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 1" + rest + "}}";
}

// Follows the preset through parse, produce and rewrite, then compares it with a block written
// with plain constants. The second half covers the required keys alone, null for an optional key,
// and unit conversion.
TEST(VibroSection, PresetAndRequiredKeys) {
    const auto producer = parse(vibroPreset);
    EXPECT_EQ(producer.value.vibro.at("ve").mode, VibroMode::wave);
    // The inputs carry units where the fields need them: the pulse rate in kHz and the shake
    // frequency in Hz. The trigger and the pulse count are plain numbers.
    const auto produced = producer.produce({{"vibroPrf", Quantity(2, UnitType::kHz)},
                                            {"vibroTrigger", Quantity(5)},
                                            {"vibroShakeFreq", Quantity(60, UnitType::Hz)},
                                            {"vibroPulses", Quantity(1)}});
    // The constant block names mode but not lineskip, amplitude, smoothsz or lsesz. Equality holds
    // because the preset gives those four their default values.
    EXPECT_EQ(produced.vibro.at("ve"), read(vibro(", mode: wave")).vibro.at("ve"));
    // The equations come from the producer's tree, quoted as in the source. The four constants
    // that match their defaults are left out, and mode: wave stays because the default is motion.
    EXPECT_EQ(rewrite(producer),
              "vibro:\n  ve:\n    prf: \"{vibroPrf}\"\n    trigger: \"{vibroTrigger}\"\n"
              "    shakeFreq: \"{vibroShakeFreq}\"\n    numPulses: \"{vibroPulses}\"\n"
              "    mode: wave");

    const auto plain = read(vibro(""));
    // Positional initialisation: prf in kHz, trigger, shakeFreq in Hz, numPulses. The remaining
    // members take their defaults, so moving a member in the struct would change what this
    // compares.
    EXPECT_EQ(plain.vibro.at("ve"), (VibroProcInfo{2, 5, 60, 1}));
    EXPECT_EQ(write(plain), "vibro:\n  ve:\n    prf: 2 kHz\n    trigger: 5\n    shakeFreq: 60 Hz\n"
                            "    numPulses: 1");
    EXPECT_EQ(read(write(plain)), plain);
    // Null on an optional key means its default. On a required key such as prf, null counts as
    // missing, which the table in the next test checks.
    EXPECT_EQ(read(vibro(", mode: ~")).vibro.at("ve").mode, VibroMode::motion);
    // Units are converted in both directions: 2000Hz is stored as 2 because prf is in kHz, and
    // 1kHz as 1000 because shakeFreq is in Hz. The pulse count sits on its upper limit of 5000.
    EXPECT_EQ(read("vibro: {ve: {prf: 2000Hz, trigger: 65535, shakeFreq: 1kHz, numPulses: 5000}}")
                  .vibro.at("ve"),
              (VibroProcInfo{2, 65535, 1000, 5000}));
}

TEST(VibroSection, LimitsUnitsAndMessages) {
    const std::string path = "Node 'vibro': Node 've': ";
    // A bare number is refused for prf because unitless cannot be converted to kHz, even where the
    // number would be in range. Zero is legal for lineskip and reject but not for numPulses, whose
    // minimum is 1.
    expectCases({
        {"vibro: {ve: {prf: 2, trigger: 5, shakeFreq: 60Hz, numPulses: 1}}",
         path + "Node 'prf': Cannot convert from unitless to kHz"},
        {"vibro: {ve: {prf: 0.1kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 1}}", ""},
        {"vibro: {ve: {prf: 20kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 1}}", ""},
        {"vibro: {ve: {prf: 25kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 1}}",
         path + "Node 'prf': Value 25 for prf is greater than max of 20"},
        {"vibro: {ve: {prf: ~, trigger: 5, shakeFreq: 60Hz, numPulses: 1}}",
         path + "Node 'prf': Missing node 'prf'"},
        {"vibro: {ve: {prf: 2kHz, trigger: 5, shakeFreq: 0.5Hz, numPulses: 1}}",
         path + "Node 'shakeFreq': Value 0.5 for shakeFreq is less than min of 1"},
        {"vibro: {ve: {prf: 2kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 0}}",
         path + "Node 'numPulses': Value 0 for numPulses is less than min of 1"},
        {"vibro: {ve: {prf: 2kHz, trigger: 5, shakeFreq: 60Hz, numPulses: 5001}}",
         path + "Node 'numPulses': Value 5001 for numPulses is greater than max of 5000"},
        {"vibro: {ve: {prf: 2kHz, shakeFreq: 60Hz, numPulses: 1}}",
         path + "Node 'trigger': Missing node 'trigger'"},
        {vibro(", lineskip: 0, reject: 0"), ""},
        {vibro(", lineskip: 33"),
         path + "Node 'lineskip': Value 33 for lineskip is greater than max of 32"},
        {vibro(", reject: 21"), path + "Node 'reject': Value 21 for reject is greater than max "
                                       "of 20"},
        {vibro(", smoothsz: 1"), path + "Node 'smoothsz': Value 1 for smoothsz is less than min "
                                        "of 2"},
        {vibro(", dynrg: 71"), path + "Node 'dynrg': Value 71 for dynrg is greater than max of 70"},
        {vibro(", amplitude: 1.5"),
         path + "Node 'amplitude': Value 1.5 for amplitude is greater than max of 1"},
        {vibro(", gain: 1"),
         path + "Node 'gain': Unexpected node, valid tags are: 'prf', 'trigger', 'shakeFreq', "
                "'numPulses', 'mode', 'lineskip', 'smoothsz', 'lsesz', 'dynrg', 'reject', "
                "'amplitude'"},
    });
    // Enum names are matched with case, so Wave is not wave. The check stops before the list of
    // valid names, which may then grow without touching this test.
    EXPECT_THAT(
        processingReadError(vibro(", mode: Wave")),
        StartsWith(path + "Node 'mode': Unrecognized VibroMode: 'Wave'; valid values are: "));

    // A constant out of range fails also when an earlier field of the block is an equation.
    EXPECT_EQ(
        processingParseError("vibro: {ve: {prf: '{p}', trigger: 5, shakeFreq: 60Hz, numPulses: 1, "
                             "lineskip: 33}}"),
        "Node 'vibro': Node 've': Node 'lineskip': Value 33 for lineskip is greater than "
        "max of 32");
    // With an equation, the range can be tested no earlier than produce. Parsing succeeds here,
    // and the input 0.5 Hz then fails against the minimum of 1; this message starts with the value
    // instead of the node path.
    const auto shake =
        parse("vibro: {ve: {prf: 2kHz, trigger: 5, shakeFreq: '{s}', numPulses: 1}}");
    EXPECT_THAT(qov::test::produceError(shake, {{"s", Quantity(0.5, UnitType::Hz)}}),
                StartsWith("Value 0.5 for shakeFreq is less than min of 1 when evaluating"));
}

// Wraps one block, braces included, as entry 1. The key is a YAML number in the text but a string
// in the map, hence at("1") in the tests.
std::string strain(const std::string& block) {
    return "strain: {1: " + block + "}";
}

// Ten keys go in and four come out, since the other six equal their defaults. They come out in the
// record's field order, not the order of the text: correlationThreshold precedes median although
// it was given after it.
TEST(StrainSection, PresetBlockAndDefaults) {
    const auto doc = read(strain("{windowSize: 52, numWindows: 64, searchRadius: 30, lseSize: 4, "
                                 "median: 5, searchThreshold: 0.5, correlationThreshold: 0.6, "
                                 "dynamicScaling: 2.0, strainAmplitude: 1.0, noiseFloor: 15dB}"));
    EXPECT_EQ(doc.strain.at("1").median, 5);
    EXPECT_EQ(doc.strain.at("1").noiseFloor, 15);
    // 0.6 has no exact binary form, so it is written with 17 significant digits, enough to read
    // back the identical double. Rounding it to a shorter text could break the round trip checked
    // below.
    EXPECT_EQ(write(doc), "strain:\n  1:\n    correlationThreshold: 0.59999999999999998\n"
                          "    median: 5\n    dynamicScaling: 2\n    noiseFloor: 15 dB");
    EXPECT_EQ(read(write(doc)), doc);

    const auto empty = read(strain("{median: ~}"));
    EXPECT_EQ(empty.strain.at("1"), StrainProcInfo{});
    EXPECT_EQ(write(empty), "strain:\n  1: {}");
}

// The accepted values lie on a limit at one end of their range, and the table below steps just
// outside. Numbers 32 and 256 read for numWindows, for instance, while 31 and 257 do not.
TEST(StrainSection, Limits) {
    const std::string path = "Node 'strain': Node '1': ";
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"numWindows", "32"},          {"numWindows", "256"},      {"windowSize", "8"},
        {"searchThreshold", "0"},      {"searchThreshold", "1"},   {"correlationThreshold", "0"},
        {"correlationThreshold", "1"}, {"strainAmplitude", "0.1"}, {"strainAmplitude", "2"},
        {"dynamicScaling", "0"},       {"noiseFloor", "100dB"},    {"median", "7"}};
    // Each pair is read in a block of its own, so a failure is tied to one key, which the message
    // names together with its value.
    for (const auto& [key, value] : accepted) {
        EXPECT_EQ(processingReadError(strain("{" + key + ": " + value + "}")), "")
            << key << " " << value;
    }
    // noiseFloor takes whole decibels with the unit written out, so 15 and 15.5dB fail to parse,
    // while 101dB parses and then exceeds the range. The last row also pins the complete list of
    // tags in order, so a new field must be added there.
    expectCases({
        {strain("{numWindows: 31}"),
         path + "Node 'numWindows': Value 31 for numWindows is less than min of 32"},
        {strain("{numWindows: 257}"),
         path + "Node 'numWindows': Value 257 for numWindows is greater than max of 256"},
        {strain("{windowSize: 7}"),
         path + "Node 'windowSize': Value 7 for windowSize is less than min of 8"},
        {strain("{searchThreshold: -0.1}"),
         path + "Node 'searchThreshold': Value -0.1 for searchThreshold is less than min of 0"},
        {strain("{correlationThreshold: 1.1}"),
         path + "Node 'correlationThreshold': Value 1.1 for correlationThreshold is greater than "
                "max of 1"},
        {strain("{strainAmplitude: 0.05}"),
         path + "Node 'strainAmplitude': Value 0.05 for strainAmplitude is less than min of 0.1"},
        {strain("{dynamicScaling: 5.5}"),
         path + "Node 'dynamicScaling': Value 5.5 for dynamicScaling is greater than max of 5"},
        {strain("{fullSearchSpacing: 0}"),
         path + "Node 'fullSearchSpacing': Value 0 for fullSearchSpacing is less than min of 1"},
        {strain("{fullSearchSpacing: 11}"), path + "Node 'fullSearchSpacing': Value 11 for "
                                                   "fullSearchSpacing is greater than max of 10"},
        {strain("{median: 0}"), path + "Node 'median': Value 0 for median is less than min of 1"},
        {strain("{median: 9}"),
         path + "Node 'median': Value 9 for median is greater than max of 7"},
        {strain("{lseSize: 17}"),
         path + "Node 'lseSize': Value 17 for lseSize is greater than max of 16"},
        {strain("{motionAmplitude: 0.5}"),
         path + "Node 'motionAmplitude': Value 0.5 for motionAmplitude is less than min of 1"},
        {strain("{noiseFloor: 15}"),
         path + "Node 'noiseFloor': Could not parse constant value: '15'"},
        {strain("{noiseFloor: 15.5dB}"),
         path + "Node 'noiseFloor': Could not parse constant value: '15.5dB'"},
        {strain("{noiseFloor: 101dB}"),
         path + "Node 'noiseFloor': Value 101 for noiseFloor is greater than max of 100"},
        {strain("{window: 3}"),
         path + "Node 'window': Unexpected node, valid tags are: 'numWindows', 'windowSize', "
                "'searchRadius', 'searchThreshold', 'correlationThreshold', 'fullSearch', "
                "'fullSearchSpacing', 'median', 'motionAmplitude', 'lseSize', 'strainAmplitude', "
                "'dynamicScaling', 'noiseFloor'"},
    });
    // The equation for numWindows comes first and has no value yet, but the constant 9 for median
    // is still refused at parse time.
    EXPECT_EQ(processingParseError(strain("{numWindows: '{n}', median: 9}")),
              path + "Node 'median': Value 9 for median is greater than max of 7");
}

// Wraps one block, braces included, as entry 1 of the spatial filter section.
std::string spatial(const std::string& block) {
    return "spatialfilter: {1: " + block + "}";
}

// Covers a constant block, a block whose data type is chosen by an equation, one with optional
// fields and a unit, and finally a record that cannot be written because its filter type has no
// name.
TEST(SpatialFilterSection, PresetsAndWrittenForm) {
    const auto cardiac = read(spatial("{filtertype: lineToLine, datatype: gray, size: 9}"));
    EXPECT_EQ(cardiac.spatialfilter.at("1"),
              (SpatialProcInfo{SpatialFilterType::lineToLine, SpatialDataType::gray, 9}));
    // Size 9 is written because it differs from the default of 3; the cfi block below uses size 3
    // and loses that key.
    EXPECT_EQ(write(cardiac),
              "spatialfilter:\n  1:\n    filtertype: lineToLine\n    datatype: gray\n    size: 9");

    const auto colour = parse(
        "spatialfilter: {cfi: {filtertype: median, datatype: '{cfiModeEnabled}? velocity : gray', "
        "size: 3}}");
    // The data type has no usable default, so before produce it holds -1, which matches none of
    // the named values. Use the result of produce where a real data type is needed.
    EXPECT_EQ(static_cast<int>(colour.value.spatialfilter.at("cfi").datatype), -1);
    // The branches of the equation are enum names, resolved to values when it is evaluated.
    // Producing twice from one producer with different inputs shows that the first run does not
    // alter it.
    EXPECT_EQ(colour.produce({{"cfiModeEnabled", true}}).spatialfilter.at("cfi").datatype,
              SpatialDataType::velocity);
    EXPECT_EQ(colour.produce({{"cfiModeEnabled", false}}).spatialfilter.at("cfi").datatype,
              SpatialDataType::gray);
    EXPECT_EQ(rewrite(colour), "spatialfilter:\n  cfi:\n    filtertype: median\n"
                               "    datatype: \"{cfiModeEnabled}? velocity : gray\"");

    const auto changed =
        read(spatial("{filtertype: LoG, datatype: velocity, sigma: 0.5, weight: 2, "
                     "minVelocity: 20%}"));
    // The name in the text and the enumerator differ here: LoG stands for laplacianOfGaussian. The
    // round trip below also proves that the name written for it reads back to the same enumerator.
    EXPECT_EQ(changed.spatialfilter.at("1").filtertype, SpatialFilterType::laplacianOfGaussian);
    EXPECT_THAT(write(changed), HasSubstr("weight: 2\n    minVelocity: 20 %"));
    EXPECT_EQ(read(write(changed)), changed);

    // A filter never read (or read as an equation, written without its tree) has no name.
    ProcessingDocument unnamed;
    // A value-initialised block keeps filtertype at -1. Writing must look up a name for it and
    // throws when there is none, so an unset filter cannot slip into a file.
    unnamed.spatialfilter["1"] = {};
    EXPECT_EQ(qov::test::errorOf([&] { write(unnamed); }), "Unrecognized SpatialFilterType: -1");
}

// Tests both ends of the four numeric ranges. The two accepted rows put sigma, weight and
// minVelocity together on their lower and then their upper limits.
TEST(SpatialFilterSection, Limits) {
    const std::string path = "Node 'spatialfilter': Node '1': ";
    // Holds the required keys and leaves the brace open after a comma, so each case must add at
    // least one pair and the closing brace.
    const std::string head = "{filtertype: median, datatype: gray, ";
    expectCases({
        {spatial(head + "size: 2}"), path + "Node 'size': Value 2 for size is less than min of 3"},
        {spatial(head + "size: 10}"),
         path + "Node 'size': Value 10 for size is greater than max of 9"},
        {spatial(head + "size: 3, sigma: 0.2, weight: 0.1, minVelocity: 0%}"), ""},
        {spatial(head + "size: 9, sigma: 10, weight: 2, minVelocity: 100%}"), ""},
        {spatial(head + "sigma: 0.1}"),
         path + "Node 'sigma': Value 0.1 for sigma is less than min of 0.2"},
        {spatial(head + "sigma: 10.5}"),
         path + "Node 'sigma': Value 10.5 for sigma is greater than max of 10"},
        {spatial(head + "weight: 0.05}"),
         path + "Node 'weight': Value 0.05 for weight is less than min of 0.1"},
        {spatial(head + "weight: 2.5}"),
         path + "Node 'weight': Value 2.5 for weight is greater than max of 2"},
        {spatial(head + "minVelocity: 101%}"),
         path + "Node 'minVelocity': Value 101 for minVelocity is greater than max of 100"},
        {spatial(head + "minVelocity: 20}"),
         path + "Node 'minVelocity': Could not parse constant value: '20'"},
        {spatial("{filtertype: median}"), path + "Node 'datatype': Missing node 'datatype'"},
        {spatial(head + "kernel: 3}"),
         path + "Node 'kernel': Unexpected node, valid tags are: 'filtertype', 'datatype', "
                "'size', 'sigma', 'weight', 'minVelocity'"},
    });
    // The capital M makes the name unknown, as enum names are matched with case.
    EXPECT_THAT(processingReadError(spatial("{filtertype: Median, datatype: gray}")),
                StartsWith(path + "Node 'filtertype': Unrecognized SpatialFilterType: 'Median'; "
                                  "valid values are: "));
}

} // namespace
} // namespace qov::sequence::processing
