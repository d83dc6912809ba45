// The colour and spectral Doppler sections: "cfilf", "cfiwfac", "cfiproc", "pwwf", "pwfft".

#include "ProcessingDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::processing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Apart from `powerMax` and `link` every setting is an equation. `cfiEnsemble` feeds two sections,
// and `shift` is left out so that its default shows in the result.
const char* const colourPreset = R"(
cfilf:
 cfi:
  ensemble: "{cfiEnsemble}"
cfiwfac:
 cfi:
  ensemble: "{cfiEnsemble}"
  prf: "{cfiPrf}"
  wf: "{cfiWfFreq}"
  order: "{cfiWfOrder}"
  tissue: "{tdiModeEnabled} ? true : false"
cfiproc:
 cfi:
  output: "{cfiMode}"
  dynrange: "{cfiDynrange}"
  noiseFloor: "{cfiNoiseFloor}"
  variance: "{cfiThreshVar}"
  velocity: "{cfiThreshVel}"
  clutter: "{cfiThreshClutter}"
  tissue: "{tdiModeEnabled}"
  powerMax: 255dB
  link: false
)";

// Units differ from the stored ones where that matters: the fields hold Hz, so 4 kHz has to arrive
// as 4000.
const meta::Inputs colourInputs = {{"cfiEnsemble", Quantity(12)},
                                   {"cfiPrf", Quantity(4, UnitType::kHz)},
                                   {"cfiWfFreq", Quantity(200, UnitType::Hz)},
                                   {"cfiWfOrder", Quantity(4)},
                                   {"tdiModeEnabled", false},
                                   {"cfiMode", std::string("power")},
                                   {"cfiDynrange", Quantity(40, UnitType::dB)},
                                   {"cfiNoiseFloor", Quantity(3, UnitType::dB)},
                                   {"cfiThreshVar", Quantity(80, UnitType::percent)},
                                   {"cfiThreshVel", Quantity(10, UnitType::percent)},
                                   {"cfiThreshClutter", Quantity(200, UnitType::dB)}};

// Wraps a block as the entry "cfi", which is why the messages below begin with the section and
// then Node 'cfi'.
std::string wfac(const std::string& block) {
    return "cfiwfac: {cfi: " + block + "}";
}

std::string proc(const std::string& block) {
    return "cfiproc: {cfi: " + block + "}";
}

TEST(ColourDopplerSections, PresetEvaluatesAndKeepsItsEquations) {
    const auto producer = parse(colourPreset);
    const CfiProcInfo& parsed = producer.value.cfiproc.at("cfi");
    // The output type has no usable default, so it holds -1 until it is evaluated.
    EXPECT_EQ(static_cast<int>(parsed.output), -1);
    EXPECT_FALSE(parsed.tissue);
    // 0 lies below the minimum of 1 that applies to an ensemble. The limit is checked when a value
    // is read or evaluated, not on a field still waiting for its equation.
    EXPECT_EQ(producer.value.cfilf.at("cfi").ensemble, 0);

    const ProcessingDocument produced = producer.produce(colourInputs);
    EXPECT_EQ(produced.cfilf.at("cfi").ensemble, 12);
    // In the order ensemble, order, wf, prf, shift, tissue. The 14 is the default shift, as the
    // preset does not set one, and `{tdiModeEnabled} ? true : false` gives false.
    EXPECT_EQ(produced.cfiwfac.at("cfi"), (CfiWfAcInfo{12, 4, 200, 4000, 14, false}));
    // In the order output, variance, velocity, clutter, dynrange, noiseFloor, powerMax, link,
    // tissue. All numbers are plain values in percent or dB without their unit.
    EXPECT_EQ(produced.cfiproc.at("cfi"),
              (CfiProcInfo{CfiType::power, 80, 10, 200, 40, 3, 255, false, false}));

    // Every equation is written back, defaulted fields included (velocity, noiseFloor,
    // tissue hold their defaults until evaluated).
    const std::string text = rewrite(producer);
    const auto again = parse(text);
    EXPECT_EQ(again.value, producer.value);
    EXPECT_EQ(rewrite(again), text);
    // Evaluating the reread document shows that the equations still work after the round trip, not
    // just that their text looks the same.
    EXPECT_EQ(again.produce(colourInputs), produced);
    // The index picks the third section of the preset, cfiproc, so it depends on the order of
    // sections in the text. `powerMax` and `link` are missing from the keys although the preset
    // gives them, because their constants equal the defaults.
    EXPECT_THAT(writtenKeys(producer.value.cfiproc.at("cfi"),
                            producer.tree->childByIndex(2)->childByKey("cfi")),
                ElementsAre("output", "variance", "velocity", "clutter", "dynrange", "noiseFloor",
                            "tissue"));
    EXPECT_THAT(text, HasSubstr("cfilf:\n  cfi: {ensemble: \"{cfiEnsemble}\"}"));

    // A constant after an equation of the same block is still range-checked.
    EXPECT_EQ(processingParseError(proc("{output: '{cfiMode}', powerMax: 300dB}")),
              "Node 'cfiproc': Node 'cfi': Node 'powerMax': Value 300 for powerMax is greater "
              "than max of 255");
    // The same limit of 10 applies to a value from an equation, but parsing succeeds and the error
    // comes only from `produce`, with the equation added to the message.
    EXPECT_THAT(qov::test::produceError(parse(wfac("{ensemble: 1, order: '{o}', wf: 1 kHz, "
                                                   "prf: 4 kHz}")),
                                        {{"o", Quantity(11)}}),
                StartsWith("Value 11 for order is greater than max of 10 when evaluating"));
}

TEST(ColourDopplerSections, LimitsUnitsAndMessages) {
    // A complete valid block, to which single cases add one wrong key or value so that only that
    // one can fail.
    const std::string block = "ensemble: 8, order: 3, wf: 100Hz, prf: 4kHz";
    // Limits are checked after conversion to the stored unit: 5.1kHz is reported as 5100 against
    // 5000. A frequency without a unit is an error, not taken as Hz, and a percentage without its
    // sign cannot be parsed at all. A null entry counts as an empty map, so `{cfi: }` fails on its
    // first required key.
    expectCases({
        {"cfilf: {cfi: {ensemble: 0}}",
         "Node 'cfilf': Node 'cfi': Node 'ensemble': Value 0 for ensemble is less than min of 1"},
        {"cfilf: {cfi: {ensemble: 25}}", "Node 'cfilf': Node 'cfi': Node 'ensemble': Value 25 "
                                         "for ensemble is greater than max of 24"},
        {"cfilf: {cfi: {ensemble: 24}}", ""},
        {"cfilf: 3", "Node 'cfilf': Expected map"},
        {"cfilf: [1]", "Node 'cfilf': Expected map"},
        {"cfilf: {cfi: }", "Node 'cfilf': Node 'cfi': Node 'ensemble': Missing node 'ensemble'"},
        {wfac("{order: 3, wf: 100Hz, prf: 4kHz}"),
         "Node 'cfiwfac': Node 'cfi': Node 'ensemble': Missing node 'ensemble'"},
        {wfac("{ensemble: 8, order: 11, wf: 100Hz, prf: 4kHz}"),
         "Node 'cfiwfac': Node 'cfi': Node 'order': Value 11 for order is greater than max of 10"},
        {wfac("{" + block + ", foo: 1}"),
         "Node 'cfiwfac': Node 'cfi': Node 'foo': Unexpected node, valid tags are: 'ensemble', "
         "'order', 'wf', 'prf', 'shift', 'tissue'"},
        {wfac("{" + block + ", shift: 33}"),
         "Node 'cfiwfac': Node 'cfi': Node 'shift': Value 33 for shift is greater than max of 32"},
        {wfac("{ensemble: 8, order: 3, wf: 100Hz, prf: 4000}"),
         "Node 'cfiwfac': Node 'cfi': Node 'prf': Cannot convert from unitless to Hz"},
        {wfac("{ensemble: 8, order: 3, wf: 5.1kHz, prf: 4kHz}"),
         "Node 'cfiwfac': Node 'cfi': Node 'wf': Value 5100 for wf is greater than max of 5000"},
        {wfac("{ensemble: 8, order: 3, wf: 100Hz, prf: 26kHz}"),
         "Node 'cfiwfac': Node 'cfi': Node 'prf': Value 26000 for prf is greater than max of "
         "25000"},
        {proc("{output: power, variance: 50}"),
         "Node 'cfiproc': Node 'cfi': Node 'variance': Could not parse constant value: '50'"},
        {proc("{output: power, variance: 101%}"), "Node 'cfiproc': Node 'cfi': Node 'variance': "
                                                  "Value 101 for variance is greater than max of "
                                                  "100"},
        {proc("{output: power, clutter: -1dB}"), "Node 'cfiproc': Node 'cfi': Node 'clutter': "
                                                 "Value -1 for clutter is less than min of 0"},
        {proc("{variance: 50%}"), "Node 'cfiproc': Node 'cfi': Node 'output': Missing node "
                                  "'output'"},
    });
    // Only the start is compared, so adding an enumerator to the list of valid values does not
    // break the test.
    EXPECT_THAT(processingReadError(proc("{output: speed}")),
                StartsWith("Node 'cfiproc': Node 'cfi': Node 'output': Unrecognized CfiType: "
                           "'speed'; valid values are: "));

    const auto doc = read(wfac("{" + block + "}"));
    EXPECT_EQ(doc.cfiwfac.at("cfi"), (CfiWfAcInfo{8, 3, 100, 4000, 14, false}));
    // Frequencies are written in Hz whatever unit was read, so 4kHz comes back as 4000 Hz. `shift`
    // and `tissue` hold their defaults and are left out.
    EXPECT_EQ(write(doc), "cfiwfac:\n  cfi:\n    ensemble: 8\n    order: 3\n    wf: 100 Hz\n"
                          "    prf: 4000 Hz");
    EXPECT_EQ(read(write(doc)), doc);

    // `output` is the only required key of this section; the rest takes defaults, and writing
    // brings back just the one line.
    const auto onlyOutput = read(proc("{output: variance}"));
    EXPECT_EQ(onlyOutput.cfiproc.at("cfi"), (CfiProcInfo{CfiType::variance}));
    EXPECT_EQ(write(onlyOutput), "cfiproc:\n  cfi:\n    output: variance");
    // Every field differs from its default, so all nine keys must be written. A new field of this
    // type belongs here as well, or its writing goes unchecked.
    CfiProcInfo changed{CfiType::clutter, 90, 5, 254.5, 60, 1, 200, true, true};
    EXPECT_THAT(writtenKeys(changed),
                ElementsAre("output", "variance", "velocity", "clutter", "dynrange", "noiseFloor",
                            "powerMax", "link", "tissue"));
    ProcessingDocument all;
    all.cfiproc["cfi"] = changed;
    // Reading back covers the values, which the list of keys above does not.
    EXPECT_EQ(read(write(all)), all);
    EXPECT_THAT(write(all), HasSubstr("variance: 90 %\n    velocity: 5 %\n    clutter: 254.5 dB"));
}

// Constants and equations are mixed within one block. `window`, `tissue` and `audioFilter` are
// left out and keep their defaults.
const char* const pwPreset = R"(
pwwf:
 pw:
  order: 3
  wf: "{pwWfFreq}"
  prf: "{pwPrf}"
  linesOut: 8
  audioGain: 100
pwfft:
 pw:
  size: "{pwFft}"
  dynRange: "{pwDyn}"
  noiseFloor: "{pwNoiseFloor}"
)";

// Like the colour helpers, but the entry is called "pw", which then appears in the messages.
std::string pwwf(const std::string& block) {
    return "pwwf: {pw: " + block + "}";
}

std::string pwfft(const std::string& block) {
    return "pwfft: {pw: " + block + "}";
}

TEST(SpectralDopplerSections, PresetEvaluatesAndKeepsItsEquations) {
    const auto producer = parse(pwPreset);
    // The constants are in place right after parsing, while `wf` and `prf` hold 0 until evaluated;
    // hanning and false are defaults.
    EXPECT_EQ(producer.value.pwwf.at("pw"),
              (PwWfInfo{3, 0, 0, 8, WindowType::hanning, false, 100}));
    // Equations leave the fields at their defaults, so an entry made of equations alone equals a
    // default-constructed one.
    EXPECT_EQ(producer.value.pwfft.at("pw"), PwFftInfo{});

    const auto produced = producer.produce({{"pwWfFreq", Quantity(50, UnitType::Hz)},
                                            {"pwPrf", Quantity(2, UnitType::kHz)},
                                            {"pwFft", Quantity(128)},
                                            {"pwDyn", Quantity(35, UnitType::dB)},
                                            {"pwNoiseFloor", Quantity(20, UnitType::dB)}});
    // 2 kHz arrives as 2000, since the field holds Hz.
    EXPECT_EQ(produced.pwwf.at("pw"), (PwWfInfo{3, 50, 2000, 8, WindowType::hanning, false, 100}));
    // 128 is also the default size, so here only the dynamic range of 35 and the noise floor of 20
    // show that equations were evaluated.
    EXPECT_EQ(produced.pwfft.at("pw"), (PwFftInfo{128, 35, 20}));

    // "size" holds its default until evaluated; its equation is written all the same.
    EXPECT_EQ(rewrite(producer), "pwwf:\n  pw:\n    order: 3\n    wf: \"{pwWfFreq}\"\n"
                                 "    prf: \"{pwPrf}\"\n    linesOut: 8\n    audioGain: 100\n"
                                 "pwfft:\n  pw: {size: \"{pwFft}\", dynRange: \"{pwDyn}\", "
                                 "noiseFloor: \"{pwNoiseFloor}\"}");
    EXPECT_EQ(parse(rewrite(producer)).value, producer.value);

    // The size is unknown while parsing, so 2048 is caught only when the input arrives.
    EXPECT_THAT(qov::test::produceError(parse(pwfft("{size: '{n}'}")), {{"n", Quantity(2048)}}),
                StartsWith("Value 2048 for size is greater than max of 1024 when evaluating"));
}

TEST(SpectralDopplerSections, LimitsUnitsAndWrittenForm) {
    // The required keys apart from `order`, which each case sets itself.
    const std::string rest = "wf: 200Hz, prf: 4kHz, linesOut: 8";
    const std::string path = "Node 'pwwf': Node 'pw': ";
    // Values are probed on both sides of a limit, as with `order` at 0, 1, 10 and 11.
    // `audioFilter` reports no range of its own: 256 fails because it does not fit into a uint8,
    // whose largest value is 255. `dynRange` needs its dB, and a bare 40 cannot be parsed.
    expectCases({
        {pwwf("{order: 0, " + rest + "}"),
         path + "Node 'order': Value 0 for order is less than min of 1"},
        {pwwf("{order: 11, " + rest + "}"),
         path + "Node 'order': Value 11 for order is greater than max of 10"},
        {pwwf("{order: 1, " + rest + "}"), ""},
        {pwwf("{order: 10, " + rest + "}"), ""},
        {pwwf("{order: 3, wf: 200Hz, prf: 4kHz, linesOut: 129}"),
         path + "Node 'linesOut': Value 129 for linesOut is greater than max of 128"},
        {pwwf("{order: 3, wf: 200Hz, prf: 4kHz, linesOut: 0}"),
         path + "Node 'linesOut': Value 0 for linesOut is less than min of 1"},
        {pwwf("{order: 3, wf: 200Hz, prf: 4kHz, linesOut: 128}"), ""},
        {pwwf("{order: 3, wf: 5kHz, prf: 4kHz, linesOut: 8}"), ""},
        {pwwf("{order: 3, wf: 5.1kHz, prf: 4kHz, linesOut: 8}"),
         path + "Node 'wf': Value 5100 for wf is greater than max of 5000"},
        {pwwf("{order: 3, wf: 200, prf: 4kHz, linesOut: 8}"),
         path + "Node 'wf': Cannot convert from unitless to Hz"},
        {pwwf("{order: 3, wf: 200Hz, prf: 25kHz, linesOut: 8}"), ""},
        {pwwf("{order: 3, wf: 200Hz, prf: 26kHz, linesOut: 8}"),
         path + "Node 'prf': Value 26000 for prf is greater than max of 25000"},
        {pwwf("{order: 3, " + rest + ", audioGain: 0.05}"),
         path + "Node 'audioGain': Value 0.05 for audioGain is less than min of 0.1"},
        {pwwf("{order: 3, " + rest + ", audioGain: 0.1}"), ""},
        {pwwf("{order: 3, " + rest + ", audioFilter: 256}"),
         path + "Node 'audioFilter': Failed to convert 256 to uint8: bad numeric conversion: "
                "positive overflow"},
        {pwwf("{order: 3, wf: 200Hz, prf: 4kHz}"),
         path + "Node 'linesOut': Missing node 'linesOut'"},
        {pwwf("{order: 3, " + rest + ", gain: 1}"),
         path + "Node 'gain': Unexpected node, valid tags are: 'order', 'wf', 'prf', 'linesOut', "
                "'window', 'tissue', 'audioGain', 'audioFilter'"},
        {pwfft("{size: 7}"), "Node 'pwfft': Node 'pw': Node 'size': Value 7 for size is less "
                             "than min of 8"},
        {pwfft("{size: 1025}"), "Node 'pwfft': Node 'pw': Node 'size': Value 1025 for size is "
                                "greater than max of 1024"},
        {pwfft("{size: 8}"), ""},
        {pwfft("{size: 1024}"), ""},
        {pwfft("{dynRange: 40}"),
         "Node 'pwfft': Node 'pw': Node 'dynRange': Could not parse constant value: '40'"},
    });
    EXPECT_THAT(processingReadError(pwfft("{window: kaiser}")),
                StartsWith("Node 'pwfft': Node 'pw': Node 'window': Unrecognized WindowType: "
                           "'kaiser'; valid values are: "));

    const auto fft = read(pwfft("{dynRange: 40dB, window: flatTop}"));
    // 128 and 10 are the defaults for size and noise floor, which the block does not mention.
    EXPECT_EQ(fft.pwfft.at("pw"), (PwFftInfo{128, 40, 10, WindowType::flatTop}));
    // No key is required here, so an empty block is valid. The entry keeps its name when written,
    // unlike an empty section, which is left out altogether.
    EXPECT_EQ(write(read(pwfft("{}"))), "pwfft:\n  pw: {}");
    EXPECT_EQ(write(read(pwfft("{size: 64, dynRange: 40dB}"))),
              "pwfft:\n  pw: {size: 64, dynRange: 40 dB}");

    // The four required fields are written in any case, the others only once they differ from
    // their default; setting `tissue` below adds exactly that key.
    PwWfInfo wf{3, 200, 4000, 8};
    EXPECT_THAT(writtenKeys(wf), ElementsAre("order", "wf", "prf", "linesOut"));
    wf.tissue = true;
    EXPECT_THAT(writtenKeys(wf), ElementsAre("order", "wf", "prf", "linesOut", "tissue"));
    ProcessingDocument doc;
    // Sets all eight fields away from their defaults, with fractions in `wf` and `audioGain`, so
    // that the read below notices any field lost or rounded.
    doc.pwwf["pw"] = {2, 62.5, 1500, 16, WindowType::blackmanHarris, true, 0.5, 3};
    // 1500 Hz is not shortened to 1.5 kHz; the writer keeps the stored unit.
    EXPECT_THAT(write(doc), HasSubstr("wf: 62.5 Hz\n    prf: 1500 Hz\n    linesOut: 16\n"
                                      "    window: blackmanHarris"));
    EXPECT_EQ(read(write(doc)), doc);
    EXPECT_EQ(write(ProcessingDocument{}), "{}") << "empty sections are left out";
}

} // namespace
} // namespace qov::sequence::processing
