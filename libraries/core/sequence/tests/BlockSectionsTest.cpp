// The sections of named blocks of the hardware: "apod", "lineformation" and "sasb".

#include "HardwareDocument.h"

#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns the keys in the map's own iteration order, so comparing the result with ElementsAre
// checks the order of the section as well as its names.
template <class Map>
std::vector<std::string> namesOf(const Map& section) {
    std::vector<std::string> names;
    for (const auto& entry : section) {
        names.push_back(entry.first);
    }
    return names;
}

// An empty expected error marks a text that must be read without complaint, which is how the
// tables cover values lying exactly on a limit. The text is streamed because a failure inside the
// loop would otherwise not tell which row it came from.
void expectCases(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(hardwareReadError(c.text), c.error) << c.text;
    }
}

// The block is pasted into a flow map, so it must itself be a flow value such as "{...}" or "~".
std::string apod(const std::string& block) {
    return "apod: {1: " + block + "}";
}

TEST(ApodizationSection, ShapeAndSizeInCentimetres) {
    // An empty map and a null both give an empty section rather than an error.
    EXPECT_TRUE(read("apod: {}").apod.empty());
    EXPECT_TRUE(read("apod: ~").apod.empty());
    EXPECT_EQ(read(apod("{shape: hamming, size: 1mm}")).apod.at("1"),
              (ApodizationInfo{ApodizationType::hamming, 0.1}));
    // Both limits are inclusive: 100 cm passes here and 0.01 cm passes below.
    EXPECT_EQ(read(apod("{shape: triangular, size: 100cm}")).apod.at("1").shape,
              ApodizationType::triangular);
    EXPECT_EQ(read(apod("{size: 0.01cm, shape: ones}")).apod.at("1").size, 0.01);

    // Sizes are converted to centimetres before the range check, so the messages quote the
    // converted value: 2m is reported as 200 and 0.05mm as 0.005. A size needs a unit of length,
    // as a bare 1 is refused. A null block behaves like an empty one and reports the first
    // required key, 'shape'.
    expectCases({
        {apod("{shape: hamming, size: 2m}"),
         "Node 'apod': Node '1': Node 'size': Value 200 for size is greater than max of 100"},
        {apod("{shape: hamming, size: 0.05mm}"),
         "Node 'apod': Node '1': Node 'size': Value 0.005 for size is less than min of 0.01"},
        {apod("{shape: hamming, size: 1}"),
         "Node 'apod': Node '1': Node 'size': Cannot convert from unitless to cm"},
        {apod("{shape: hamming, size: 1dB}"),
         "Node 'apod': Node '1': Node 'size': Cannot convert from dB to cm"},
        {apod("{shape: hamming}"), "Node 'apod': Node '1': Node 'size': Missing node 'size'"},
        {apod("{size: 1mm}"), "Node 'apod': Node '1': Node 'shape': Missing node 'shape'"},
        {apod("~"), "Node 'apod': Node '1': Node 'shape': Missing node 'shape'"},
        {apod("{shape: hamming, size: 1mm, window: 2}"),
         "Node 'apod': Node '1': Node 'window': Unexpected node, valid tags are: 'shape', 'size'"},
        {"apod: [1]", "Node 'apod': Expected map"},
    });
    // Names match by exact case, and an enumerator's number is no substitute for its name. The
    // loop variable is a std::string so that it can be joined to the literals with +.
    for (const std::string shape : {"Hamming", "0"}) {
        EXPECT_THAT(
            hardwareReadError(apod("{shape: " + shape + ", size: 1mm}")),
            StartsWith("Node 'apod': Node '1': Node 'shape': Unrecognized ApodizationType: '" +
                       shape + "'; valid values are: "));
    }
}

TEST(ApodizationSection, ShapeEquationAndRepeatedBlocks) {
    // The single quotes are needed: unquoted, the braces would make a YAML map instead of equation
    // text.
    const auto producer = parse(apod("{shape: '{window}', size: 1cm}"));
    // Until the equation is evaluated the field holds -1, which is no enumerator, hence the
    // comparison as int. Calling produce with the inputs fills in the real shape.
    EXPECT_EQ(static_cast<int>(producer.value.apod.at("1").shape), -1);
    EXPECT_EQ(producer.produce({{"window", std::string("hanning")}}).apod.at("1").shape,
              ApodizationType::hanning);

    // The later block of a repeated name wins wholly, its earlier equation included.
    const auto repeated =
        parse("apod:\n  1: {shape: ones, size: '{s}'}\n"
              "  2: {shape: zero, size: 1cm}\n  1: {shape: hanning, size: 2cm}\n");
    EXPECT_EQ(repeated.value.apod.at("1"), (ApodizationInfo{ApodizationType::hanning, 2.0}));
    // No equation may remain in the tree. Had '{s}' survived from the first block 1, producing
    // would evaluate it over the constant 2 cm.
    EXPECT_TRUE(repeated.tree->children.empty());

    // A constant size beside a shape equation is still checked when read.
    EXPECT_EQ(hardwareParseError(apod("{shape: '{window}', size: 2m}")),
              "Node 'apod': Node '1': Node 'size': Value 200 for size is greater than max of 100");
}

// Supplies the required iotype so that a test need only give the keys it is about. Each line in
// keys must be indented by four spaces to become a sibling of iotype.
std::string line(const std::string& keys, const std::string& name = "1") {
    return "lineformation:\n  " + name + ":\n    iotype: iq16iq16\n" + keys;
}

TEST(LineFormationSection, DefaultsAndNameOrder) {
    // With only iotype given, the other nine fields show their defaults, in the order sldma,
    // nbeamsaccum, nlinestopush, firstlinepush, maxlinepush, frameperiod, usePrevTimestamp,
    // powerdown and fullWaitTime.
    EXPECT_EQ(read(line("")).lineformation.at("1"),
              (LineFormationInfo{IoType::iq16iq16, false, 1, 1, 0, 0, 0, false,
                                 afe::PowerDownMode::partial, 0}));
    EXPECT_TRUE(read("lineformation:").lineformation.empty());
    EXPECT_TRUE(read("lineformation: {}").lineformation.empty());
    // Blocks come out sorted by name as text, not in document order, so "1" precedes the letters
    // although it was written last.
    const auto doc = read("lineformation:\n  m: {iotype: iq16iq16}\n  cfi: {iotype: iq16iq16}\n"
                          "  1: {iotype: rf32rf16}\n");
    EXPECT_THAT(namesOf(doc.lineformation), ElementsAre("1", "cfi", "m"));

    // Times are stored as whole milliseconds: 1s becomes 1000, and 1500 µs is 1.5 ms, whose
    // fraction is dropped to give 1. The plain words yes and off are read according to their
    // field, as a boolean and as a mode name.
    const auto values = read(line("    sldma: true\n    nbeamsaccum: 16\n    nlinestopush: 1\n"
                                  "    firstlinepush: 0\n    maxlinepush: 16\n"
                                  "    frameperiod: 1s\n    usePrevTimestamp: yes\n"
                                  "    powerdown: off\n    fullWaitTime: 1500 µs\n"))
                            .lineformation.at("1");
    EXPECT_EQ(values, (LineFormationInfo{IoType::iq16iq16, true, 16, 1, 0, 16, 1000, true,
                                         afe::PowerDownMode::off, 1}));
}

TEST(LineFormationSection, CountsTimesAndNames) {
    // Builds a block with one extra key under the name cfi, so each expected error starts with the
    // same prefix.
    const auto one = [](const std::string& key, const std::string& value) {
        return line("    " + key + ": " + value + "\n", "cfi");
    };
    const std::string prefix = "Node 'lineformation': Node 'cfi': ";
    // Conversion to the field's integer type comes before the range check, which decides the
    // message. For nbeamsaccum, 17 fits a uint8 and fails the maximum of 16, whereas 300 does not
    // fit and fails the conversion; frameperiod does the same with 5001 and 70000 against uint16.
    // Times need a whole number and a unit, so 0.1s and a bare 100 do not parse, while 100 mm
    // parses and then fails on its unit. A missing iotype is reported ahead of the unexpected key
    // 'extra'.
    expectCases({
        {one("nbeamsaccum", "0"),
         prefix + "Node 'nbeamsaccum': Value 0 for nbeamsaccum is less than min of 1"},
        {one("nbeamsaccum", "17"),
         prefix + "Node 'nbeamsaccum': Value 17 for nbeamsaccum is greater than max of 16"},
        {one("nbeamsaccum", "300"), prefix + "Node 'nbeamsaccum': Failed to convert 300 to uint8: "
                                             "bad numeric conversion: positive overflow"},
        {one("nbeamsaccum", "-1"), prefix + "Node 'nbeamsaccum': Failed to convert -1 to uint8: "
                                            "bad numeric conversion: negative overflow"},
        {one("nlinestopush", "20"),
         prefix + "Node 'nlinestopush': Value 20 for nlinestopush is greater than max of 16"},
        {one("firstlinepush", "17"),
         prefix + "Node 'firstlinepush': Value 17 for firstlinepush is greater than max of 16"},
        {one("maxlinepush", "17"),
         prefix + "Node 'maxlinepush': Value 17 for maxlinepush is greater than max of 16"},
        {one("maxlinepush", "2.5"),
         prefix + "Node 'maxlinepush': Cannot parse '2.5' as equation or uint8"},
        {one("frameperiod", "100ms"), ""},
        {one("frameperiod", "5s"), ""},
        {one("frameperiod", "5001ms"),
         prefix + "Node 'frameperiod': Value 5001 for frameperiod is greater than max of 5000"},
        {one("frameperiod", "0.1s"),
         prefix + "Node 'frameperiod': Could not parse constant value: '0.1s'"},
        {one("frameperiod", "100"),
         prefix + "Node 'frameperiod': Could not parse constant value: '100'"},
        {one("frameperiod", "100 mm"), prefix + "Node 'frameperiod': Cannot convert from mm to ms"},
        {one("frameperiod", "70000ms"), prefix + "Node 'frameperiod': Failed to convert 70000 to "
                                                 "uint16: bad numeric conversion: positive "
                                                 "overflow"},
        {one("fullWaitTime", "30ms"), ""},
        {one("fullWaitTime", "31ms"),
         prefix + "Node 'fullWaitTime': Value 31 for fullWaitTime is greater than max of 30"},
        {one("fullWaitTime", "300ms"), prefix + "Node 'fullWaitTime': Failed to convert 300 to "
                                                "uint8: bad numeric conversion: positive overflow"},
        {one("sldma", "maybe"),
         prefix + "Node 'sldma': Cannot parse 'maybe' as equation or boolean"},
        {"lineformation: {1: {sldma: true, extra: 1}}",
         "Node 'lineformation': Node '1': Node 'iotype': Missing node 'iotype'"},
        {line("    nBeamsAccum: 2\n"),
         "Node 'lineformation': Node '1': Node 'nBeamsAccum': Unexpected node, valid tags are: "
         "'iotype', 'sldma', 'nbeamsaccum', 'nlinestopush', 'firstlinepush', 'maxlinepush', "
         "'frameperiod', 'usePrevTimestamp', 'powerdown', 'fullWaitTime'"},
        {"lineformation: [1]", "Node 'lineformation': Expected map"},
    });
    // Only the start of the message is compared here, leaving the list of valid names that follows
    // an unrecognized one out of the test.
    EXPECT_THAT(hardwareReadError(one("powerdown", "Off")),
                StartsWith(prefix + "Node 'powerdown': Unrecognized PowerDownMode: 'Off'"));
    EXPECT_THAT(hardwareReadError("lineformation: {1: {iotype: iq32}}"),
                StartsWith("Node 'lineformation': Node '1': Node 'iotype': Unrecognized IoType: "
                           "'iq32'; valid values are: "));
    // Unquoted, "{io}" is a YAML map: no name at all.
    EXPECT_THAT(
        hardwareReadError("lineformation: {1: {iotype: {io}}}"),
        StartsWith("Node 'lineformation': Node '1': Node 'iotype': Unrecognized IoType: ''"));
}

TEST(LineFormationSection, EquationsAreEvaluatedAndChecked) {
    // The frameperiod equation mixes a literal with a unit and an input, so whichever branch is
    // chosen has to be converted to the field's milliseconds.
    const auto producer = parse("lineformation:\n  1:\n    iotype: '{io}'\n"
                                "    nbeamsaccum: '{nbeamsaccum}'\n"
                                "    frameperiod: '{performanceMode} ? 40ms : {slow}'\n"
                                "    powerdown: '{performanceMode} ? partial : full'\n");
    // This local hides the function read() for the rest of the test.
    const LineFormationInfo& read = producer.value.lineformation.at("1");
    // Before evaluation an enum field with an equation holds -1, while a number such as
    // nbeamsaccum keeps its default of 1.
    EXPECT_EQ(static_cast<int>(read.iotype), -1);
    EXPECT_EQ(read.nbeamsaccum, 1u);

    // The count is passed without a unit and slow in seconds, so that evaluation has to do the
    // conversion.
    const auto inputs = [](double beams, bool performance) {
        return meta::Inputs{{"io", std::string("rf32rf16")},
                            {"nbeamsaccum", Quantity(beams)},
                            {"performanceMode", performance},
                            {"slow", Quantity(0.25, UnitType::s)}};
    };
    // With performanceMode false the equation picks slow, and 0.25 s becomes 250 ms. With true,
    // below, it picks the literal 40ms.
    const LineFormationInfo made = producer.produce(inputs(4, false)).lineformation.at("1");
    EXPECT_EQ(made.iotype, IoType::rf32rf16);
    EXPECT_EQ(made.nbeamsaccum, 4u);
    EXPECT_EQ(made.frameperiod, 250u);
    EXPECT_EQ(made.powerdown, afe::PowerDownMode::full);
    EXPECT_EQ(producer.produce(inputs(4, true)).lineformation.at("1").frameperiod, 40u);
    // Evaluated values go through the same two steps as constants: 20 fits a uint8 but exceeds 16,
    // while 256 is one more than a uint8 can hold. These messages begin with the failure itself
    // and cite the equation instead of the node path.
    EXPECT_THAT(qov::test::produceError(producer, inputs(20, true)),
                StartsWith("Value 20 for nbeamsaccum is greater than max of 16 when evaluating "
                           "equation '{nbeamsaccum}'"));
    EXPECT_THAT(qov::test::produceError(producer, inputs(256, true)),
                StartsWith("Failed to convert 256 to uint8: bad numeric conversion: positive "
                           "overflow"));

    // A constant after an equation in the same block is checked when read.
    EXPECT_EQ(hardwareParseError(line("    nbeamsaccum: '{n}'\n    maxlinepush: 20\n")),
              "Node 'lineformation': Node '1': Node 'maxlinepush': Value 20 for maxlinepush is "
              "greater than max of 16");
}

// Supplies both required keys, transition and focus. The text must begin with exactly "sasb:\n",
// because the name order test cuts those six characters off to append a second block to the first.
std::string sasb(const std::string& keys, const std::string& name = "1") {
    return "sasb:\n  " + name + ":\n    transition: 0mm\n    focus: 30mm\n" + keys;
}

TEST(SasbSection, DefaultsUnitsAndLimits) {
    // The values after the two given depths are the defaults of vsound, shallowFreq, deepFreq,
    // window, weight and fineDelays.
    EXPECT_EQ(read(sasb("")).sasb.at("1"),
              (SasbInfo{0, 30, 1540, 0, 0, WindowType::hamming, true, false}));
    // A null section, an empty one and a document without the section all read as no blocks.
    for (const std::string empty : {"sasb:", "sasb: {}", "setup: {stimulus: none}"}) {
        EXPECT_TRUE(read(empty).sasb.empty()) << empty;
    }
    // Frequencies are stored in MHz, so 2500kHz becomes 2.5. The speed of sound may be written
    // with mps here and with m/s in the table below.
    const auto values = read(sasb("    vsound: 1480mps\n    shallowFreq: 2500kHz\n"
                                  "    deepFreq: 3.5MHz\n    window: blackmanHarris\n"
                                  "    weight: false\n    fineDelays: yes\n"))
                            .sasb.at("1");
    EXPECT_EQ(values, (SasbInfo{0, 30, 1480, 2.5, 3.5, WindowType::blackmanHarris, false, true}));
    // Names sort as text, not as numbers, so "10" comes before "2". The call to substr drops the
    // second "sasb:" heading, leaving one section with two blocks.
    EXPECT_THAT(namesOf(read(sasb("", "2") + sasb("", "10").substr(6)).sasb),
                ElementsAre("10", "2"));

    // Unlike sasb(), this adds no keys of its own, so the cases can leave out a required one.
    const auto block = [](const std::string& keys) { return "sasb: {1: {" + keys + "}}"; };
    const std::string prefix = "Node 'sasb': Node '1': ";
    // Depths are limited to 0 to 500 mm inclusive after conversion: 50cm is exactly 500 and
    // passes, 50.1cm is 501 and fails. A deepFreq of 0MHz is accepted, and vsound takes even
    // 100000 m/s. The two rows with 'Focus' show the order of checks: a missing transition is
    // reported first, and the miscased key is named only once both required keys are present.
    expectCases({
        {block("transition: 500mm, focus: 50cm"), ""},
        {block("transition: 50.1cm, focus: 0mm"),
         prefix + "Node 'transition': Value 501 for transition is greater than max of 500"},
        {block("transition: -1mm, focus: 0mm"),
         prefix + "Node 'transition': Value -1 for transition is less than min of 0"},
        {block("transition: -2mm, focus: 0mm"),
         prefix + "Node 'transition': Value -2 for transition is less than min of 0"},
        {block("transition: 0mm, focus: 30"),
         prefix + "Node 'focus': Cannot convert from unitless to mm"},
        {block("transition: 0mm"), prefix + "Node 'focus': Missing node 'focus'"},
        {block("focus: 0mm, Focus: 1mm"), prefix + "Node 'transition': Missing node 'transition'"},
        {block("transition: 0mm, focus: 0mm, deepFreq: 61MHz"),
         prefix + "Node 'deepFreq': Value 61 for deepFreq is greater than max of 60"},
        {block("transition: 0mm, focus: 0mm, deepFreq: 0MHz"), ""},
        {block("transition: 0mm, focus: 0mm, deepFreq: 3mm"),
         prefix + "Node 'deepFreq': Cannot convert from mm to MHz"},
        {block("transition: 0mm, focus: 0mm, shallowFreq: -1MHz"),
         prefix + "Node 'shallowFreq': Value -1 for shallowFreq is less than min of 0"},
        {block("transition: 0mm, focus: 0mm, vsound: 100000 m/s"), ""},
        {block("transition: 0mm, focus: 0mm, vsound: 1.54 mm/us"),
         prefix + "Node 'vsound': Could not parse constant value: '1.54 mm/us'"},
        {block("transition: 0mm, focus: 0mm, weight: maybe"),
         prefix + "Node 'weight': Cannot parse 'maybe' as equation or boolean"},
        {block("transition: 0mm, focus: 0mm, Focus: 1mm"),
         prefix + "Node 'Focus': Unexpected node, valid tags are: 'transition', 'focus', "
                  "'vsound', 'shallowFreq', 'deepFreq', 'window', 'weight', 'fineDelays'"},
        {"sasb: [1]", "Node 'sasb': Expected map"},
    });
    // Near misses must fail too: a wrong case and the short form "hann" are not taken as hamming
    // or hanning.
    for (const std::string window : {"Hamming", "flattop", "hann"}) {
        EXPECT_THAT(hardwareReadError(block("transition: 0mm, focus: 0mm, window: " + window)),
                    StartsWith(prefix + "Node 'window': Unrecognized WindowType: '" + window +
                               "'; valid values are: "));
    }
}

TEST(SasbSection, NotANumberFailsTheMinimum) {
    // Every ordered comparison with NaN is false, so a check written as "value < min" would let it
    // through. The check has to reject whatever is not at least the minimum, which is why NaN is
    // reported as too small. Infinity passes the minimum and is stopped by the maximum.
    EXPECT_EQ(hardwareReadError("sasb: {1: {transition: 0mm, focus: 0mm, shallowFreq: nan MHz}}"),
              "Node 'sasb': Node '1': Node 'shallowFreq': Value nan for shallowFreq is less than "
              "min of 0");
    EXPECT_EQ(hardwareReadError("sasb: {1: {transition: inf mm, focus: 0mm}}"),
              "Node 'sasb': Node '1': Node 'transition': Value inf for transition is greater than "
              "max of 500");
}

TEST(SasbSection, FocusEquationIsCheckedEachTimeItIsEvaluated) {
    const auto producer = parse("sasb:\n  1:\n    transition: '{nearfielddynfdepth}'\n"
                                "    focus: '{focusdepth}'\n    weight: '{smoothWeight}'\n");
    // Depths are given in centimetres although the fields hold millimetres, so each evaluation has
    // to convert before it checks.
    const auto inputs = [](double focusCm) {
        return meta::Inputs{{"nearfielddynfdepth", Quantity(1, UnitType::cm)},
                            {"focusdepth", Quantity(focusCm, UnitType::cm)},
                            {"smoothWeight", false}};
    };
    // The inputs of 1 cm and 4 cm arrive as 10 and 40 mm.
    const SasbInfo made = producer.produce(inputs(4)).sasb.at("1");
    EXPECT_EQ(made.transition, 10.0);
    EXPECT_EQ(made.focus, 40.0);
    EXPECT_FALSE(made.weight);
    // The same producer now fails, as 60 cm is 600 mm. The message gives the converted value but
    // lists the input in its own unit, and it names only focusdepth, the one input this equation
    // uses.
    EXPECT_EQ(qov::test::produceError(producer, inputs(60)),
              "Value 600 for focus is greater than max of 500 when evaluating equation "
              "'{focusdepth}' with inputs: 'focusdepth' -> 60 cm");
    // In most scripts the transition is an equation: the constants after it are still checked.
    EXPECT_EQ(hardwareParseError("sasb: {1: {transition: '{t}', focus: 0mm, shallowFreq: 70MHz}}"),
              "Node 'sasb': Node '1': Node 'shallowFreq': Value 70 for shallowFreq is greater "
              "than max of 60");
}

TEST(BlockSections, WrittenFormsAndStyles) {
    HardwareDocument doc;
    // The names 1, 10 and 2 are chosen so that the written order shows text sorting.
    doc.apod["1"] = {ApodizationType::hamming, 0.1};
    doc.apod["10"] = {ApodizationType::ones, 2};
    doc.apod["2"] = {ApodizationType::zero, 1};
    // Fields left out of the braces keep their defaults, and the writer omits fields that equal
    // them. Block cfi spells out all ten values, yet only the three that differ from the defaults
    // are written beside iotype.
    doc.lineformation["1"] = {IoType::iq16iq16, true};
    doc.lineformation["cfi"] = {IoType::iq16iq16,        false, 1, 4, 0, 3, 0, false,
                                afe::PowerDownMode::off, 0};
    doc.sasb["1"] = {0, 30};
    doc.sasb["1"].weight = false;
    const std::string written = write(doc);
    // Apodization blocks take one line each, the other sections one key per line. Required keys
    // are written even when zero, as transition is here. The size 0.1 appears with 17 significant
    // digits, enough for any double to be read back exactly, which the comparisons below depend
    // on.
    EXPECT_EQ(written, "apod:\n"
                       "  1: {shape: hamming, size: 0.10000000000000001 cm}\n"
                       "  10: {shape: ones, size: 2 cm}\n"
                       "  2: {shape: zero, size: 1 cm}\n"
                       "lineformation:\n"
                       "  1:\n    iotype: iq16iq16\n    sldma: true\n"
                       "  cfi:\n    iotype: iq16iq16\n    nlinestopush: 4\n    maxlinepush: 3\n"
                       "    powerdown: off\n"
                       "sasb:\n"
                       "  1:\n    transition: 0 mm\n    focus: 30 mm\n    weight: false");
    // Reading the text back must restore the omitted defaults too, so the writer and the reader
    // have to agree on them.
    const HardwareDocument again = read(written);
    EXPECT_EQ(again.apod, doc.apod);
    EXPECT_EQ(again.lineformation, doc.lineformation);
    EXPECT_EQ(again.sasb, doc.sasb);

    // These are assigned out of order on purpose of the check that follows: keys are written in
    // the section's fixed order, with powerdown between the two times.
    doc.lineformation["cfi"].frameperiod = 40;
    doc.lineformation["cfi"].fullWaitTime = 30;
    doc.lineformation["cfi"].powerdown = afe::PowerDownMode::full;
    EXPECT_THAT(write(doc), HasSubstr("    frameperiod: 40 ms\n    powerdown: full\n"
                                      "    fullWaitTime: 30 ms\n"));

    // The value -1 has no name to write, so writing throws instead of producing text that could
    // not be read back.
    doc.lineformation["cfi"].iotype = static_cast<IoType>(-1);
    EXPECT_EQ(qov::test::errorOf([&] { write(doc); }), "Unrecognized IoType: -1");
}

TEST(BlockSections, EquationsAreWrittenWhateverTheirStoredValue) {
    const auto producer = parse("sasb: {1: {transition: '{t}', focus: 1mm, weight: "
                                "'{smoothWeight}'}}\n"
                                "apod: {1: {shape: '{shape}', size: 1cm}}");
    // The tree supplies the equation text for fields whose stored values cannot be relied on:
    // shape holds -1, and weight is written here even though a plain weight equal to its default
    // would be left out. Equations come out in double quotes, which keep the braces from being
    // read back as a map.
    EXPECT_EQ(
        write(producer.value, producer.tree.get()),
        "apod:\n  1: {shape: \"{shape}\", size: 1 cm}\n"
        "sasb:\n  1:\n    transition: \"{t}\"\n    focus: 1 mm\n    weight: \"{smoothWeight}\"");
    // Without the tree the equation's field holds no name yet.
    EXPECT_EQ(qov::test::errorOf([&] { write(producer.value); }),
              "Unrecognized ApodizationType: -1");
}

} // namespace
} // namespace qov::sequence::test
