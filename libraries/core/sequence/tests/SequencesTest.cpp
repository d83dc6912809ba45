/*
 * Checks how a YAML document becomes sequence records and how the records are written back.
 * Parsing yields a producer that holds the constant values and a tree of the equations still to be
 * evaluated; calling produce with named inputs fills those in and applies the limits again. One
 * large document covers the successful round trip, while small documents built from replaceable
 * fragments pin the exact error texts. The other tests cover defaults, unit conversion, the
 * accepted top keys and record comparison.
 */
#include "core/sequence/Sequences.h"

#include "core/meta/Codec.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/YamlRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <string>

namespace qov::sequence {
namespace {

using ::testing::HasSubstr;

// Several quantities are deliberately given in a unit other than the one the field stores, so a
// missing conversion shows up: 3000 kHz must become 3.0, 2 cm must become 20.0 and 5 mm must
// become 0.5. The equations are quoted because YAML would read bare braces as a map.
const char* const fullDocument = R"(
tx:
  b:
    shape: "+-+"
    focus: 3 cm
    freq: 5 MHz
    f-number: 2
    channels: "0-127"
    max-aperture: 128
rx:
  r:
    shallowfreq: 6 MHz
    deepfreq: 3000 kHz
    filterdepth: 40 mm
    fnumber: 1.5
    channels: "0-63"
    apod: hanning
    dtgc: d
    ftype: dynamic
    fixedFocusDepth: 2 cm
    focusSwitchDepth: 30 mm
    dynSpeedCorrection: 0.5
seq:
  bmode:
    start: 5 mm
    end: "{depth}"
    vsound: 1540 m/s
    targetLineDuration: 100 µs
    events:
      - {el: 0, angle: 0 °, tx: b, rx: [{el-offset: 0.5, angle-offset: 1 °, rx: r}], tgc: t, decimLPFID: 2, lineDuration: 80 µs, sync: true}
      - {el: "{line}", angle: -10 °, rx-aperture-offset: -4, tx-aperture-offset: 4, tx: b, sldma: true, blank: true, cw: true}
    decim: 4
    output: RF
    repeat:
      - {count: 1, times: 3, element offset: 2, angle offset: 0.5 °}
    duplex: {enabled: true, mode: bimage, interleave: 3, linesPerDma: 16, blankLines: 2, blankLineDurationMicrosec: 50, prpMicrosec: 200, linePeriodMicrosec: 100, linePeriodLastMicrosec: 120, linePeriodLastMicrosecCompound: 130}
    vibro: {enabled: true, lines: 8, trigger: 2, prpMicrosec: 300}
    lgc: l
    tgcmax: m
    prf: 4 kHz
)";

// Builds by hand what fullDocument should give. The two parameters stand for its two equations, so
// the same function describes the state before evaluation (both 0) and after it. Change it
// together with the document.
Sequences expectedFull(double line, double depth) {
    Sequences s;
    s.tx["b"] = {"+-+", 30.0, 5.0, 2.0, "0-127", 128};
    ReceiveInfo& r = s.rx["r"];
    // Positional initialisation depends on the declaration order of the members, so inserting or
    // swapping a field there shifts these values. The numbers are in field units: MHz for the
    // frequencies, mm for the depths.
    r = {6.0, 3.0, 40.0, 1.5, "0-63", "hanning", "d", FocusType::dynamic, 20.0, 30.0, 0.5};
    SequenceInfo& q = s.seq["bmode"];
    q.start = 0.5;
    q.end = depth;
    q.vsound = 1540.0;
    q.targetLineDuration = 100;
    EventInfo first;
    first.tx = "b";
    first.rx = {{0.5, 1.0, "r"}};
    first.tgc = "t";
    first.decimLPFID = 2;
    first.lineDuration = 80;
    first.sync = true;
    // The -4 is the receive aperture offset and the 4 the transmit one. After the absent rx, tgc,
    // decimLPFID and lineDuration come four flags, of which just sync is false, since the document
    // sets sldma, blank and cw on this event.
    EventInfo second{line, -10.0, -4, 4, "b", {}, "", 0, boost::none, false, true, true, true};
    q.events = {first, second};
    q.decim = 4;
    q.output = OutputType::rf;
    q.repeat = {{1, 3, 2.0, 0.5}};
    q.duplex = DuplexOutput{true, DuplexMode::bimage, 3, 16, 2, 50, 200, 100, 120, 130};
    q.vibro = VibroOutput{true, 8, 2, 300};
    q.lgc = "l";
    q.tgcmax = "m";
    q.prf = 4.0;
    return s;
}

// The keys must match the names inside the braces of the equations. The line number carries no
// unit, while the depth is given in cm, the unit in which the end field is held.
meta::Inputs inputs(double line, double depthCm) {
    return {{"line", Quantity(line)}, {"depth", Quantity(depthCm, UnitType::cm)}};
}

TEST(SequencesTest, EveryRecordKindParsesAndItsEquationsEvaluateInProduce) {
    const auto producer = parseSequences(YAML::Load(fullDocument));
    // Parsing alone leaves both equation fields at 0; the real numbers appear when produce is
    // called.
    EXPECT_EQ(producer.value, expectedFull(0.0, 0.0));
    EXPECT_EQ(producer.produce(inputs(64.5, 4.0)), expectedFull(64.5, 4.0));

    // Written with its equations, the document reads back to the same producer.
    YAML::Node written;
    // Passing the tree is what writes the equations instead of the current values. Without it the
    // reread producer would have nothing to evaluate, and the comparison with 64.5 and 4.0 below
    // would fail.
    meta::encodeRecord(written, producer.value, producer.tree.get());
    const auto reread = parseSequences(YAML::Load(YAML::Dump(written)));
    EXPECT_EQ(reread.value, producer.value);
    EXPECT_EQ(reread.produce(inputs(64.5, 4.0)), expectedFull(64.5, 4.0));

    // The limit on el cannot be tested while parsing, as the value is still unknown, so it has to
    // fire during evaluation. The message then names the equation rather than the path of nodes.
    EXPECT_THAT(
        test::produceError(producer, inputs(514, 4.0)),
        ::testing::StartsWith(
            "Value 514 for el is greater than max of 513 when evaluating equation '{line}'"));
}

TEST(SequencesTest, DefaultsOfRecordsAndAbsentKeys) {
    const SequenceInfo none{};
    EXPECT_EQ(none.vsound, 1540.0);
    // Enumerations whose key is required start at -1, which is no valid name, so an unset one can
    // be told from a chosen one. The duplex mode has a real default instead.
    EXPECT_EQ(static_cast<int>(none.output), -1);
    EXPECT_EQ(static_cast<int>(ReceiveInfo{}.ftype), -1);
    EXPECT_EQ(DuplexOutput{}.mode, DuplexMode::duplex);

    const Sequences read = parseSequences(YAML::Load("seq:\n  s: {decim: 1, output: IQ, duplex: "
                                                     "{enabled: true}, events: [{tx: a}]}\n"))
                               .value;
    const SequenceInfo& s = read.seq.at("s");
    EXPECT_EQ(s.vsound, 1540.0);
    EXPECT_TRUE(s.repeat.empty());
    EXPECT_FALSE(s.vibro || s.lgc || s.tgcmax || s.prf);
    ASSERT_TRUE(s.duplex);
    EXPECT_EQ(s.duplex->mode, DuplexMode::duplex);
    ASSERT_EQ(s.events.size(), 1u);
    // The initialiser stops after lineDuration, so the flags that follow take their own defaults.
    EXPECT_EQ(s.events[0], (EventInfo{0, 0, 0, 0, "a", {}, "", 0, boost::none}));
    EXPECT_TRUE(read.tx.empty() && read.rx.empty());

    // Defaults are left out when writing.
    EXPECT_EQ(test::encodeYaml(s), "events:\n  - {tx: a}\ndecim: 1\noutput: IQ\nduplex:\n  "
                                   "enabled: true");
}

/// A document with one transmit, one receive and one sequence with one event; `change`
/// replaces the text of one of them.
struct Pieces {
    // Each fragment is the inside of a flow map, without its braces. All four must be valid as
    // they stand, because a test replaces one and expects any error to come from that one.
    std::string tx = "freq: 5 MHz, f-number: 1";
    std::string rx = "shallowfreq: 5 MHz, deepfreq: 3 MHz, fnumber: 1, ftype: none";
    std::string seq = "decim: 1, output: IQ";
    std::string event = "el: 0";

    // Joins the fragments into one document. The events list is appended after the seq fragment
    // with a comma, so that fragment must not be empty or bring its own events key.
    std::string text() const {
        return "tx: {a: {" + tx + "}}\nrx: {r: {" + rx + "}}\nseq: {s: {" + seq + ", events: [{" +
               event + "}]}}\n";
    }
};

std::string piecesParseError(const Pieces& pieces) {
    return test::errorOf([&] { parseSequences(YAML::Load(pieces.text())); });
}

TEST(SequencesTest, ChecksRunInFieldOrderMinimumFirstWithExactTexts) {
    struct Case {
        // A pointer to member lets each row say which fragment it replaces.
        std::string Pieces::*part;
        std::string text;
        std::string error;
    };
    // An error is prefixed with one "Node" part per level on the way down. List entries add no
    // index, so an error inside an event shows 'events' and then the field.
    const std::string tx = "Node 'tx': Node 'a': ";
    const std::string rx = "Node 'rx': Node 'r': ";
    const std::string seq = "Node 'seq': Node 's': ";
    const std::string event = seq + "Node 'events': ";
    // Limits are inclusive: 513 for el and -90° for angle pass. NaN is reported as below the
    // minimum. When two fields are wrong, the earlier field wins, as with el 514 and angle 91°.
    // Values are compared and printed in field units, so 50.1 cm is reported as 501.
    const Case cases[] = {
        {&Pieces::event, "el: 514",
         event + "Node 'el': Value 514 for el is greater than max of 513"},
        {&Pieces::event, "el: 513, angle: -90 °", "no error"},
        {&Pieces::event, "el: -1.5", event + "Node 'el': Value -1.5 for el is less than min of -1"},
        {&Pieces::event, "el: .nan", event + "Node 'el': Value nan for el is less than min of -1"},
        {&Pieces::event, "el: 514, angle: 91 °",
         event + "Node 'el': Value 514 for el is greater than max of 513"},
        {&Pieces::event, "angle: 91 °",
         event + "Node 'angle': Value 91 for angle is greater than max of 90"},
        {&Pieces::event, "tx-aperture-offset: -257",
         event + "Node 'tx-aperture-offset': Value -257 for tx-aperture-offset is less than min "
                 "of -256"},
        {&Pieces::event, "lineDuration: -1 µs",
         event + "Node 'lineDuration': Value -1 for lineDuration is less than min of 0"},
        {&Pieces::event, "rx: [{el-offset: 257}]",
         event + "Node 'rx': Node 'el-offset': Value 257 for el-offset is greater than max of 256"},
        {&Pieces::seq, "decim: 0, output: IQ",
         seq + "Node 'decim': Value 0 for decim is less than min of 1"},
        {&Pieces::seq, "decim: 129, output: IQ",
         seq + "Node 'decim': Value 129 for decim is greater than max of 128"},
        {&Pieces::seq, "decim: 1, output: IQ, end: 51 cm",
         seq + "Node 'end': Value 51 for end is greater than max of 50"},
        {&Pieces::seq, "decim: 1, output: IQ, targetLineDuration: -1 µs",
         seq + "Node 'targetLineDuration': Value -1 for targetLineDuration is less than min of 0"},
        {&Pieces::seq, "decim: 1, output: IQ, repeat: [{count: 1, element offset: 514}]",
         seq + "Node 'repeat': Node 'element offset': Value 514 for element offset is greater "
               "than max of 513"},
        {&Pieces::seq, "decim: 1", seq + "Node 'output': Missing node 'output'"},
        {&Pieces::seq, "output: RF", seq + "Node 'decim': Missing node 'decim'"},
        {&Pieces::seq, "decim: 1, output: rf32rf16", seq + "Node 'output': "},
        {&Pieces::tx, "freq: 41 MHz, f-number: 1",
         tx + "Node 'freq': Value 41 for freq is greater than max of 40"},
        {&Pieces::tx, "freq: 5 MHz, f-number: 0.001",
         tx + "Node 'f-number': Value 0.001 for f-number is less than min of 0.01"},
        {&Pieces::tx, "f-number: 1", tx + "Node 'freq': Missing node 'freq'"},
        {&Pieces::tx, "freq: 5 MHz, f-number: 1, max-aperture: 513",
         tx + "Node 'max-aperture': Value 513 for max-aperture is greater than max of 512"},
        {&Pieces::tx, "freq: 5 MHz, f-number: 1, focus: 30",
         tx + "Node 'focus': Cannot convert from unitless to mm"},
        {&Pieces::rx, "shallowfreq: 5 MHz, deepfreq: 3 MHz, fnumber: 1",
         rx + "Node 'ftype': Missing node 'ftype'"},
        {&Pieces::rx, "shallowfreq: 201 MHz, deepfreq: 0 MHz, fnumber: 1, ftype: none",
         rx + "Node 'shallowfreq': Value 201 for shallowfreq is greater than max of 200"},
        {&Pieces::rx,
         "shallowfreq: 5 MHz, deepfreq: 3 MHz, fnumber: 1, ftype: none, "
         "fixedFocusDepth: 50.1 cm",
         rx + "Node 'fixedFocusDepth': Value 501 for fixedFocusDepth is greater than max of 500"},
        {&Pieces::rx, "shallowfreq: 5, deepfreq: 3 MHz, fnumber: 1, ftype: none",
         rx + "Node 'shallowfreq': Cannot convert from unitless to MHz"},
    };
    for (const Case& c : cases) {
        Pieces pieces;
        pieces.*c.part = c.text;
        const std::string error = piecesParseError(pieces);
        // A trailing space in the expected text means that just the beginning is compared, as for
        // the unknown output name. Every row needs a non-empty text, since back() on an empty
        // string is undefined; accepted input is therefore written as "no error".
        if (c.error.back() == ' ') {
            EXPECT_THAT(error, ::testing::StartsWith(c.error)) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

TEST(SequencesTest, UnitsAreForcedOnTheFieldsThatCarryOne) {
    Pieces pieces;
    pieces.tx = "freq: 5000 kHz, f-number: 1, focus: 3 cm";
    pieces.seq = "decim: 1, output: IQ, start: 10 mm, vsound: 150000 cm/s, prf: 2500 Hz";
    // 0.5 rad is 0.5 × 180 / π = 28.6479°, and 1 ms is 1000 µs, which the integer lineDuration
    // holds exactly.
    pieces.event = "angle: 0.5 rad, lineDuration: 1 ms";
    const Sequences read = parseSequences(YAML::Load(pieces.text())).value;
    EXPECT_DOUBLE_EQ(read.tx.at("a").focus, 30.0);
    EXPECT_DOUBLE_EQ(read.tx.at("a").freq, 5.0);
    const SequenceInfo& s = read.seq.at("s");
    EXPECT_DOUBLE_EQ(s.start, 1.0);
    EXPECT_DOUBLE_EQ(s.vsound, 1500.0);
    EXPECT_DOUBLE_EQ(*s.prf, 2.5);
    EXPECT_NEAR(s.events[0].angle, 28.6479, 1e-4);
    // With value_or an absent duration fails the comparison instead of dereferencing an empty
    // optional.
    EXPECT_EQ(s.events[0].lineDuration.value_or(0), 1000);

    // Written back in the units of the fields.
    EXPECT_THAT(test::encodeYaml(read), HasSubstr("focus: 30 mm"));
    EXPECT_THAT(test::encodeYaml(read), HasSubstr("lineDuration: 1000 µs"));
}

TEST(SequencesTest, OnlyTheThreeTablesAreTopKeys) {
    // An unknown top key is refused even when its map is empty.
    for (const char* key : {"frames", "blocks"}) {
        EXPECT_EQ(
            test::errorOf([&] { parseSequences(YAML::Load(std::string(key) + ": {}\nseq: {}")); }),
            "Node '" + std::string(key) + "': Unexpected node, valid tags are: 'tx', 'rx', 'seq'");
    }
    // A null table counts as an empty one, whereas a list in place of the map is an error.
    const Sequences empty = parseSequences(YAML::Load("tx: {}\nrx: ~\nseq: {}")).value;
    EXPECT_EQ(empty, Sequences{});
    EXPECT_EQ(test::errorOf([] { parseSequences(YAML::Load("seq: [a]")); }),
              "Node 'seq': Expected map");
}

TEST(SequencesTest, RecordsCompareEveryField) {
    const Sequences full = expectedFull(1.0, 2.0);
    EXPECT_EQ(full, expectedFull(1.0, 2.0));
    EXPECT_NE(full, expectedFull(1.0, 2.5));
    // Each step starts again from a fresh copy and changes one thing, so an inequality can come
    // from that change alone. The changes reach a name inside a nested list, a member of an
    // optional record, an optional that is cleared and an added map entry.
    Sequences other = full;
    other.seq.at("bmode").events[0].rx[0].rx = "r2";
    EXPECT_NE(full, other);
    other = full;
    other.seq.at("bmode").duplex->linePeriodLastMicrosecCompound = 1;
    EXPECT_NE(full, other);
    other = full;
    other.rx.at("r").focusSwitchDepth = boost::none;
    EXPECT_NE(full, other);
    other = full;
    other.tx["c"] = full.tx.at("b");
    EXPECT_NE(full, other);
}

} // namespace
} // namespace qov::sequence
