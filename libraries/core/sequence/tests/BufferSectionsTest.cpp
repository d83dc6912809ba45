// The buffer, test, plugin and stream sections: "imagebuffer", "inject", "match", "elements",
// "noise", "plugin", "stream".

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
using ::testing::StartsWith;

TEST(ImageBufferSections, BufferInjectAndMatch) {
    // The prefixes spell the path to the failing node, so each case adds only the part that
    // differs.
    const std::string buffer = "Node 'imagebuffer': Node 'm': Node 'size': ";
    const std::string match = "Node 'match': Node '1': ";
    // Each row pairs a document with its expected error, "" meaning that it reads. The limits are
    // inclusive: 0 and 512 MB pass, -1 and 513 MB fail. A frameStart of 500 with a frameEnd of 10
    // passes too, so the two are not compared with each other. 65536 is one more than a uint16
    // holds and is refused as unparsable, not as out of range.
    expectCases({
        {"imagebuffer: {m: {size: 0MB}}", ""},
        {"imagebuffer: {m: {size: 512 MB}}", ""},
        {"imagebuffer: {m: {size: 513MB}}",
         buffer + "Value 513 for size is greater than max of 512"},
        {"imagebuffer: {m: {size: 1024MB}}",
         buffer + "Value 1024 for size is greater than max of 512"},
        {"imagebuffer: {m: {size: -1MB}}", buffer + "Value -1 for size is less than min of 0"},
        {"imagebuffer: {m: {size: 16}}", buffer + "Cannot convert from unitless to MB"},
        {"imagebuffer: 16MB", "Node 'imagebuffer': Expected map"},
        {"inject: {1: {frameStart: 500, frameEnd: 10}}", ""},
        {"inject: {1: {frameEnd: 65536}}",
         "Node 'inject': Node '1': Node 'frameEnd': Cannot parse '65536' as equation or uint16"},
        {"inject: {1: {frames: 3}}", "Node 'inject': Node '1': Node 'frames': Unexpected node, "
                                     "valid tags are: 'frameStart', 'frameEnd'"},
        {"match: {1: {confidence: 100%, count: 100}}", ""},
        {"match: {1: {confidence: 101%}}",
         match + "Node 'confidence': Value 101 for confidence is greater than max of 100"},
        {"match: {1: {histogram: 100}}",
         match + "Node 'histogram': Could not parse constant value: '100'"},
        {"match: {1: {count: 101}}", match + "Node 'count': Value 101 for count is greater than "
                                             "max of 100"},
        {"match: {1: {count: 120}}", match + "Node 'count': Value 120 for count is greater than "
                                             "max of 100"},
    });

    // Entry "m" is null and "1: {}" is empty; both are accepted and take the defaults, since these
    // entries have no required keys.
    const auto doc = read("imagebuffer: {m: , n: {size: 32MB}, o: {size: 16 MB}}\n"
                          "inject: {1: {frameEnd: 100}, 2: {frameEnd: 65535}}\n"
                          "match: {1: {}, 2: {count: 30, histogram: 95%}}");
    EXPECT_EQ(doc.imagebuffer.at("m").size, 16);
    EXPECT_EQ(doc.imagebuffer.at("n").size, 32);
    EXPECT_EQ(doc.inject.at("1"), (InjectInfo{0, 100}));
    EXPECT_EQ(doc.match.at("1"), (MatchInfo{100, 100, 1}));
    // A field equal to its default is left out: "o" was given 16 MB and inject "2" 65535, yet both
    // are written as "{}". The empty map keeps the entry's name, without which reading back would
    // lose the entry.
    EXPECT_EQ(write(doc), "imagebuffer:\n  m: {}\n  n: {size: 32 MB}\n  o: {}\n"
                          "inject:\n  1: {frameEnd: 100}\n  2: {}\n"
                          "match:\n  1: {}\n  2: {histogram: 95 %, count: 30}");
    EXPECT_EQ(read(write(doc)), doc);
}

TEST(ImageBufferSections, ProductionTestMatchBlockKeepsItsEquations) {
    const auto producer = parse(R"(
match:
 1:
  confidence: "{testStimulus} ? 100% : {match_confidence}"
  histogram: "{match_histogram}"
  count: "{match_count}"
)");
    // The fields keep the defaults of a fresh MatchInfo until the equations are evaluated, so the
    // parsed record alone does not show that equations were given.
    EXPECT_EQ(producer.value.match.at("1"), MatchInfo{});
    // The percent fields receive quantities in percent and count a plain number. With testStimulus
    // false the condition picks {match_confidence}, so confidence becomes 0 and not its default.
    const meta::Inputs inputs = {{"testStimulus", false},
                                 {"match_confidence", Quantity(0, UnitType::percent)},
                                 {"match_histogram", Quantity(95, UnitType::percent)},
                                 {"match_count", Quantity(30)}};
    EXPECT_EQ(producer.produce(inputs).match.at("1"), (MatchInfo{0, 95, 30}));
    // Only the flag changes, so the step from 0 to 100 can come from nothing but the other branch
    // of the condition.
    meta::Inputs stimulus = inputs;
    stimulus["testStimulus"] = true;
    EXPECT_EQ(producer.produce(stimulus).match.at("1").confidence, 100);

    // The equations are written back although the fields hold their defaults.
    EXPECT_EQ(rewrite(producer), "match:\n  1: {confidence: \"{testStimulus} ? 100% : "
                                 "{match_confidence}\", histogram: \"{match_histogram}\", count: "
                                 "\"{match_count}\"}");
    // Comparing the parsed values would prove little, as they are defaults on both sides.
    // Producing from the same inputs shows that the equations themselves survived the rewrite.
    const auto again = parse(rewrite(producer));
    EXPECT_EQ(again.produce(inputs), producer.produce(inputs));

    // Limits hold for evaluated values too: 101 breaks the same maximum of 100 as a literal would.
    // Here the message starts with the value, without the node path, and the text after "when
    // evaluating" is left open.
    stimulus["match_count"] = Quantity(101);
    EXPECT_THAT(qov::test::produceError(producer, stimulus),
                StartsWith("Value 101 for count is greater than max of 100 when evaluating"));
}

TEST(ElementTestSections, ElementsAndNoise) {
    const std::string elements = "Node 'elements': Node '1': ";
    const std::string noise = "Node 'noise': Node 'cfi': ";
    // Values on the limit pass and one step beyond fails, for example frames at 1000 and 1001. For
    // noise, frames also has a minimum of 1. The long elements row is valid except for "level", a
    // key of the noise section, which shows that the sections do not share their keys.
    expectCases({
        {"elements: {1: {threshold: 100%, noStackThreshold: 255, frames: 1000}}", ""},
        {"elements: {1: {threshold: 101%}}",
         elements + "Node 'threshold': Value 101 for threshold is greater than max of 100"},
        {"elements: {1: {threshold: 5}}",
         elements + "Node 'threshold': Could not parse constant value: '5'"},
        {"elements: {1: {edge: 11}}",
         elements + "Node 'edge': Value 11 for edge is greater than max of 10"},
        {"elements: {1: {consecutive: 11}}",
         elements + "Node 'consecutive': Value 11 for consecutive is greater than max of 10"},
        {"elements: {1: {frames: 1001}}",
         elements + "Node 'frames': Value 1001 for frames is greater than max of 1000"},
        {"elements: {1: {maxThreshold: 101%}}",
         elements + "Node 'maxThreshold': Value 101 for maxThreshold is greater than max of 100"},
        {"elements: {1: {threshold: 5%, frames: 25, edge: 1, consecutive: 0, maxThreshold: 15%, "
         "noStackThreshold: 30, level: 3%}}",
         elements + "Node 'level': Unexpected node, valid tags are: 'threshold', 'frames', "
                    "'edge', 'consecutive', 'maxThreshold', 'noStackThreshold'"},
        {"noise: {cfi: {frames: 1000}}", ""},
        {"noise: {cfi: {frames: 0}}", noise + "Node 'frames': Value 0 for frames is less than "
                                              "min of 1"},
        {"noise: {cfi: {frames: 1001}}",
         noise + "Node 'frames': Value 1001 for frames is greater than max of 1000"},
        {"noise: {cfi: {level: 101%}}",
         noise + "Node 'level': Value 101 for level is greater than max of 100"},
        {"noise: {cfi: {gain: 1}}",
         noise + "Node 'gain': Unexpected node, valid tags are: 'level', 'frames'"},
    });

    const auto doc = read("elements: {1: , 2: {threshold: 5%, frames: 25, edge: 3}}\n"
                          "noise: {cfi: , b: {level: 4%, frames: 50}}");
    // The null entry yields the defaults, in the order threshold, frames, edge, consecutive,
    // maxThreshold, noStackThreshold.
    EXPECT_EQ(doc.elements.at("1"), (ElementTestInfo{5, 25, 1, 0, 15, 30}));
    EXPECT_EQ(doc.noise.at("cfi"), (NoiseInfo{3, 50}));
    // Entry 2 repeats the default threshold of 5% and frames of 25, so edge is the only key left
    // to write. In the same way "b" loses its frames of 50 but keeps its level.
    EXPECT_EQ(write(doc), "elements:\n  1: {}\n  2:\n    edge: 3\n"
                          "noise:\n  b: {level: 4 %}\n  cfi: {}");
    // Each of the six values differs from its default, so no key may be dropped. The last one is 0
    // against a default of 30: the writer has to compare with the default, not with zero.
    ElementTestInfo changed{90, 100, 2, 3, 95, 0};
    EXPECT_THAT(writtenKeys(changed), ElementsAre("threshold", "frames", "edge", "consecutive",
                                                  "maxThreshold", "noStackThreshold"));
    ProcessingDocument all;
    all.elements["1"] = changed;
    EXPECT_THAT(write(all), HasSubstr("threshold: 90 %\n    frames: 100"));
    EXPECT_EQ(read(write(all)), all);

    // The element-test script sets "consecutive" by the probe's stack.
    const auto producer =
        parse("elements: {1: {consecutive: '{probe::stackinfo::phased array} ? 2 : 0'}}");
    // The whole text between the braces, colons and space included, is one input name. The same
    // producer is evaluated twice, once for each branch.
    EXPECT_EQ(
        producer.produce({{"probe::stackinfo::phased array", true}}).elements.at("1").consecutive,
        2);
    EXPECT_EQ(
        producer.produce({{"probe::stackinfo::phased array", false}}).elements.at("1").consecutive,
        0);
    // Parsing succeeds because the value is not known yet. A literal 11 is refused on reading, the
    // same number from an equation only when produced.
    const auto tooMany = parse("elements: {1: {consecutive: '{n}'}}");
    EXPECT_THAT(qov::test::produceError(tooMany, {{"n", Quantity(11)}}),
                StartsWith("Value 11 for consecutive is greater than max of 10 when evaluating"));
}

// Takes the full width of the array, padding zeros included. A name that fills the array has no
// terminating zero, so treating it as a C string would read past its end.
std::string nameOf(const PluginInfo& plugin) {
    return std::string(plugin.name, sizeof plugin.name);
}

TEST(PluginSection, NameIsCopiedBoundedAndWrittenUpToItsFirstZero) {
    // The first name is exactly 16 characters long and the second 20. The last looks like an
    // equation, which a name must not be taken for.
    const auto doc = read("plugin:\n"
                          "  a: {name: sixteen-byte-nam, iotype: iq16iq16}\n"
                          "  b: {name: twenty-bytes-of-name, iotype: none}\n"
                          "  c: {name: '', iotype: rf32rf16}\n"
                          "  d: {name: '{x}', iotype: env8env8, p3: -0.5, p10: 0.1}\n");
    EXPECT_EQ(nameOf(doc.plugin.at("a")), "sixteen-byte-nam");
    EXPECT_EQ(doc.plugin.at("a").iotype, IoType::iq16iq16);
    // A longer name is cut to 16 bytes without an error, so two names that differ only after that
    // point would become equal.
    EXPECT_EQ(nameOf(doc.plugin.at("b")), "twenty-bytes-of-");
    // A quoted empty name is a valid value and differs from a null one, which the next test shows
    // to be refused as missing.
    EXPECT_EQ(nameOf(doc.plugin.at("c")), std::string(16, '\0'));
    EXPECT_EQ(nameOf(doc.plugin.at("d")), std::string("{x}") + std::string(13, '\0'));
    EXPECT_EQ(doc.plugin.at("d").p3, -0.5);
    EXPECT_EQ(doc.plugin.at("d").p1, 0.0);

    // The cut name is what gets written, and padding zeros are not. Parameters equal to zero are
    // left out, while 0.1 appears with 17 digits so that it reads back as the same double.
    EXPECT_EQ(write(doc), "plugin:\n"
                          "  a:\n    name: sixteen-byte-nam\n    iotype: iq16iq16\n"
                          "  b:\n    name: twenty-bytes-of-\n    iotype: none\n"
                          "  c:\n    name: \"\"\n    iotype: rf32rf16\n"
                          "  d:\n    name: \"{x}\"\n    iotype: env8env8\n    p3: -0.5\n"
                          "    p10: 0.10000000000000001");
    const auto again = read(write(doc));
    EXPECT_EQ(again, doc) << "names compare by their 16 bytes";
    EXPECT_NE(again.plugin.at("a"), again.plugin.at("b"));

    // With a walker tree the name is still text, never an equation.
    const auto producer = parse("plugin: {d: {name: '{x}', iotype: '{io}'}}");
    EXPECT_EQ(nameOf(producer.value.plugin.at("d")).substr(0, 3), "{x}");
    // The equation yields a string, which is then looked up as an enumerator name, just like the
    // literal text.
    EXPECT_EQ(producer.produce({{"io", std::string("iq16i16")}}).plugin.at("d").iotype,
              IoType::iq16i16);
    EXPECT_EQ(rewrite(producer), "plugin:\n  d:\n    name: \"{x}\"\n    iotype: \"{io}\"");
    // Until it is evaluated, iotype holds -1, which names no enumerator. Such a record can be
    // written with its tree, as in the line before, but not on its own.
    EXPECT_EQ(qov::test::errorOf([&] { write(producer.value); }), "Unrecognized IoType: -1");

    PluginInfo zeros{};
    zeros.iotype = IoType::none;
    // Negative zero compares equal to zero, so it counts as the default and is not written. The
    // name is empty here but still appears, because it is a required key.
    zeros.p3 = -0.0;
    EXPECT_THAT(writtenKeys(zeros), ElementsAre("name", "iotype"));
}

TEST(PluginSection, RequiredKeysAndNames) {
    const std::string path = "Node 'plugin': Node '1': ";
    // A null name is reported exactly like an absent one. The parameters are plain numbers, so "1
    // dB" is refused for its unit, and p10 is the last one accepted.
    expectCases({
        {"plugin: {1: {iotype: none}}", path + "Node 'name': Missing node 'name'"},
        {"plugin: {1: {name: , iotype: none}}", path + "Node 'name': Missing node 'name'"},
        {"plugin: {1: {name: x}}", path + "Node 'iotype': Missing node 'iotype'"},
        {"plugin: {1: {name: x, iotype: none, p11: 1}}",
         path + "Node 'p11': Unexpected node, valid tags are: 'name', 'iotype', 'p1', 'p2', "
                "'p3', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9', 'p10'"},
        {"plugin: {1: {name: x, iotype: none, p1: 1 dB}}",
         path + "Node 'p1': Cannot parse '1 dB' as equation or double"},
    });
    // Enumerator names are case-sensitive: iq16iq16 reads, the capitals do not. Matching only the
    // start leaves the list of valid values free to grow.
    EXPECT_THAT(processingReadError("plugin: {1: {name: x, iotype: IQ16IQ16}}"),
                StartsWith(path + "Node 'iotype': Unrecognized IoType: 'IQ16IQ16'; valid values "
                                  "are: "));
}

TEST(StreamSection, DefaultsWaitTimeAndRampUp) {
    const std::string path = "Node 'stream': Node '1': ";
    // "1s" is converted to 1000 ms before the range check, so the message shows the converted
    // number. A bare 20 fails earlier for want of a unit. rampUpFrames stops at 255 because it is
    // a uint8, and 256 therefore gives a conversion error in place of a range message.
    expectCases({
        {"stream: {1: {minWaitTime: 250ms, rampUpFrames: 255}}", ""},
        {"stream: {1: {minWaitTime: 251ms}}",
         path + "Node 'minWaitTime': Value 251 for minWaitTime is greater than max of 250"},
        {"stream: {1: {minWaitTime: 1s}}",
         path + "Node 'minWaitTime': Value 1000 for minWaitTime is greater than max of 250"},
        {"stream: {1: {minWaitTime: 20}}",
         path + "Node 'minWaitTime': Could not parse constant value: '20'"},
        {"stream: {1: {minWaitTime: 0.25s}}",
         path + "Node 'minWaitTime': Could not parse constant value: '0.25s'"},
        {"stream: {1: {rampUpFrames: 256}}",
         path + "Node 'rampUpFrames': Failed to convert 256 to uint8: bad numeric conversion: "
                "positive overflow"},
        {"stream: {1: {wait: 1}}", path + "Node 'wait': Unexpected node, valid tags are: "
                                          "'sendAutoGain', 'minWaitTime', 'rampUpFrames'"},
    });
    const auto doc = read("stream: {1: , ve: {rampUpFrames: 0}, x: {sendAutoGain: true, "
                          "minWaitTime: 20ms}}");
    // The defaults are no automatic gain, no wait and 3 ramp-up frames.
    EXPECT_EQ(doc.stream.at("1"), (SendStreamInfo{false, 0, 3}));
    // An explicit 0 must not be mistaken for an absent key, which would give 3. It is therefore
    // written out below, while entry "1" shrinks to "{}".
    EXPECT_EQ(doc.stream.at("ve").rampUpFrames, 0);
    EXPECT_EQ(write(doc), "stream:\n  1: {}\n  ve: {rampUpFrames: 0}\n"
                          "  x: {sendAutoGain: true, minWaitTime: 20 ms}");
    EXPECT_EQ(read(write(doc)), doc);
}

} // namespace
} // namespace qov::sequence::processing
