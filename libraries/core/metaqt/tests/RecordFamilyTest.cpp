/*
 * Checks how Sample and Block records travel between YAML text and memory. makeProducer gives a
 * decoded value plus a tree that keeps equations the value cannot hold. The encode helper feeds
 * both back to encodeRecord, so a round trip keeps formulas, while decode works without a tree and
 * serves the error and default cases. The last tests evaluate equations against inputs and run the
 * range check on records filled in by hand.
 */
#include "Family.h"

#include "core/metaqt/QtCodec.h"
#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <locale>

namespace qov::meta {
namespace {

using metatest::Block;
using metatest::Filter;
using metatest::Sample;

using qov::test::errorOf;

// The owner is required, so cases about other keys start with this line. It ends in a newline so
// that more top-level keys can be appended as text.
const char* const ownerText = "owner: {name: Ann, id: 67c8770b-44f1-410a-ab9a-f9b5446f13ee}\n";
const QUuid ownerId("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}");

// The keys follow the field order of Sample. The map 'a' must stay last, because the round-trip
// test appends another entry to it at this indentation.
const char* const fullDocument = R"(
depth: 2 cm
offset: -3
filter: high pass
enabled: false
label: probe 1
gain: 6 dB
taps: [1, 2, 3]
weights: {b: 1, B: 2, a: 0.5}
owner:
  name: Ann
  id: "{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"
  since: 2020-01-02T14:03:07.123+02:00
created: 2021-06-01T00:00:00.000Z
id: 5e3b43a8-0d0d-4bd2-9b3f-2a0e5c2b4e10
a:
  "2": {gain: 1 dB}
  "1": {decim: 4, gain: "{g}", filter: low pass}
)";

// The typed null pointer selects the Walker of Sample but records no tree. A document with an
// equation therefore fails here, which one of the error cases expects.
Sample decode(const std::string& text) {
    Sample sample;
    decodeRecord(sample, YAML::Load(text), static_cast<Walker<Sample>*>(nullptr));
    return sample;
}

std::string emitted(const YAML::Node& node) {
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

/// Writes a producer's record with its tree, as a save would.
std::string encode(const Producer<Sample>& producer) {
    // The node starts undefined and is filled by encodeRecord. The tree supplies equation text for
    // fields that were not plain values.
    YAML::Node node;
    encodeRecord(node, producer.value, producer.tree.get());
    return emitted(node);
}

TEST(RecordFamily, decodesEveryKindOfField) {
    const auto producer = makeProducer<Sample>(YAML::Load(fullDocument));
    const Sample& s = producer.value;
    // The field is kept in mm, so 2 cm arrives as 2 * 10 = 20.
    EXPECT_EQ(s.depth, 20.0);
    EXPECT_EQ(s.offset, -3);
    EXPECT_EQ(s.filter, Filter::high);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.label, "probe 1");
    EXPECT_EQ(s.gain, 6.0);
    EXPECT_EQ(s.taps, (std::vector<std::uint16_t>{1, 2, 3}));
    // Names in byte order: upper case before lower case.
    std::vector<std::string> names;
    for (const auto& entry : s.weights) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(s.owner.name, "Ann");
    EXPECT_EQ(s.owner.id, ownerId);
    // The offset +02:00 is 2 * 3600 = 7200 seconds. The milliseconds must survive as well.
    EXPECT_EQ(s.owner.since,
              QDateTime(QDate(2020, 1, 2), QTime(14, 3, 7, 123), Qt::OffsetFromUTC, 7200));
    EXPECT_EQ(s.created, QDateTime(QDate(2021, 6, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(s.id, QUuid("{5e3b43a8-0d0d-4bd2-9b3f-2a0e5c2b4e10}"));
    ASSERT_EQ(s.a.size(), 2u);
    // The document lists "2" before "1", so finding "1" first shows that the map is ordered by key
    // and not by position in the text.
    EXPECT_EQ(s.a.begin()->first, "1");
    EXPECT_EQ(s.a.at("1").decim, 4);
    EXPECT_EQ(s.a.at("1").gain, 0.0) << "an equation leaves the default";
    EXPECT_EQ(s.a.at("1").filter, Filter::low);
    EXPECT_EQ(s.a.at("2").gain, 1.0);
}

TEST(RecordFamily, errorsCarryTheKeyPath) {
    // Cases that leave this prefix out are about the owner itself, or about which of several
    // mistakes is reported.
    const std::string owner = ownerText;
    // Each message is the expected start of the error, not necessarily its whole text.
    const struct {
        std::string document;
        const char* message;
    } cases[] = {
        {owner + "a: {'1': {decim: 200, gain: 1 dB}}",
         "Node 'a': Node '1': Node 'decim': Value 200 for decim is greater than max of 128"},
        {owner + "a: {'1': {decim: 0, gain: 1 dB}}",
         "Node 'a': Node '1': Node 'decim': Value 0 for decim is less than min of 1"},
        {owner + "a: {'1': {decim: 2}}", "Node 'a': Node '1': Node 'gain': Missing node 'gain'"},
        {owner + "a: {'1': ~}", "Node 'a': Node '1': Node 'gain': Missing node 'gain'"},
        {owner + "a: {'1': {gain: 1}}",
         "Node 'a': Node '1': Node 'gain': Cannot convert from unitless to dB"},
        {owner + "a: {'1': {gain: 1 dB, filter: band}}",
         "Node 'a': Node '1': Node 'filter': Unrecognized Filter: 'band'; valid values are: "},
        {owner + "a: [1]", "Node 'a': Expected map"},
        {owner + "offset: 11", "Node 'offset': Value 11 for offset is greater than max of 10"},
        {owner + "offset: 200",
         "Node 'offset': Failed to convert 200 to int8: bad numeric conversion: positive "
         "overflow"},
        {owner + "depth: 40", "Node 'depth': Cannot convert from unitless to mm"},
        {owner + "depth: nan mm", "Node 'depth': Value nan for depth is less than min of 0"},
        {owner + "depth: '{d}'",
         "Node 'depth': Equation '{d}' cannot be added to a null list of equations."},
        {owner + "taps: 3", "Node 'taps': Expected sequence (using '-')"},
        {owner + "taps: [1, x]", "Node 'taps': Cannot parse 'x' as equation or uint16"},
        {owner + "weights: {b: abc}", "Node 'weights': Node 'b': Cannot parse 'abc' as equation "
                                      "or double"},
        {owner + "created: yesterday", "Node 'created': Invalid date.time: yesterday"},
        {owner + "enabled: maybe", "Node 'enabled': Cannot parse 'maybe' as equation or boolean"},
        {"depth: 1 mm", "Node 'owner': Missing node 'owner'"},
        {"owner: ~", "Node 'owner': Missing node 'owner'"},
        {"owner: {id: 67c8770b-44f1-410a-ab9a-f9b5446f13ee, zzz: 1}",
         "Node 'owner': Node 'name': Missing node 'name'"},
        {"owner: [x]", "Node 'owner': Node 'name': Missing node 'name'"},
        {"owner: {name: Ann, id: '{00000000-0000-0000-0000-000000000000}'}",
         "Node 'owner': Node 'id': Invalid UUID: {00000000-0000-0000-0000-000000000000}"},
        {owner + "zzz: 1\nDepth: 1 mm",
         "Node 'zzz': Unexpected node, valid tags are: 'depth', 'offset', 'filter', 'enabled', "
         "'label', 'gain', 'taps', 'weights', 'owner', 'created', 'id', 'a'"},
        {owner + "a: {'1': {gain: 1 dB, Decim: 2}}",
         "Node 'a': Node '1': Node 'Decim': Unexpected node, valid tags are: 'decim', 'gain', "
         "'filter'"},
        {"zzz: 1\noffset: 99", "Node 'offset': Value 99 for offset is greater than max of 10"},
    };
    // The last case has an unknown key, a bad offset and no owner, and must report the offset.
    // Known fields are thus decoded in field order, and unknown keys are looked for only
    // afterwards.
    for (const auto& c : cases) {
        const std::string error = errorOf([&] { decode(c.document); });
        // Cutting the error to the length of the expected message makes this a prefix comparison,
        // so the list of valid Filter values need not be repeated here.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.document;
    }
    // The library's own errors pass through the enclosing prefixes.
    const std::string scalar = errorOf([] { decode("owner: 5"); });
    EXPECT_EQ(scalar.rfind("Node 'owner': ", 0), 0u) << scalar;
    EXPECT_NE(scalar.find("operator[] call on a scalar"), std::string::npos) << scalar;
}

TEST(RecordFamily, absentAndNullKeysTakeTheirDefaults) {
    // The text mixes explicit nulls (~) with keys that have no value at all. YAML reads both as
    // null, and for optional fields that must equal leaving the key out.
    const Sample s = decode(ownerText + std::string("depth: ~\ntaps:\nweights: ~\ngain: ~\na:\n"));
    EXPECT_TRUE(equalValues(s, [] {
        Sample expected;
        expected.owner.name = "Ann";
        expected.owner.id = ownerId;
        return expected;
    }()));
}

TEST(RecordFamily, writesFieldOrderAndLeavesDefaultsOut) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // A global locale with a decimal comma would turn 0.1 into 0,1 in any stream that follows it.
    // The written gain must keep its point. The locale object owns the Comma facet and deletes it.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    // The keys come in reverse field order, and weights, taps, offset and depth hold their default
    // values. The output must restore the order and drop those four.
    const auto producer = makeProducer<Sample>(YAML::Load(R"(
a: {x: {gain: "{g}"}, y: {gain: 0 dB, decim: 3}}
weights: {}
taps: []
gain: 0.1 dB
offset: 0
depth: 40 mm
owner: {id: 67c8770b-44f1-410a-ab9a-f9b5446f13ee, name: Ann}
)"));
    // In entry y the gain is written although it is 0 dB, because a Block cannot be read without
    // it. Entry x has the default decim of 1, so only its equation appears. The 17 significant
    // digits of 0.1 let the exact double be read back.
    EXPECT_EQ(encode(producer), R"(gain: 0.10000000000000001 dB
owner:
  name: Ann
  id: "{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"
a:
  x: {gain: "{g}"}
  y: {decim: 3, gain: 0 dB})");
    // The locale is process-wide, so it has to be put back before other tests format numbers. A
    // failed EXPECT above does not return, so this line is still reached.
    std::locale::global(previous);

    // Without the tree the equation has nowhere to come from: only the value is written.
    YAML::Node plain;
    encodeRecord(plain, producer.value, nullptr);
    EXPECT_EQ(emitted(plain["a"]["x"]), "{gain: 0 dB}");
}

TEST(RecordFamily, decodeEncodeDecodeKeepsValuesAndEquations) {
    std::string document = fullDocument;
    // This text continues the map 'a' that ends fullDocument, and adds an entry in which both
    // fields are equations.
    document += "  \"3\": {gain: \"{g} * 2 + 1dB\", decim: \"{n}\"}\n";
    // The 11 is the length of "depth: 2 cm". The formula is quoted because its braces and colon
    // would otherwise mean something to YAML.
    document.replace(document.find("depth: 2 cm"), 11, "depth: \"({d} < 16cm) ? 12mm : {d}\"");
    const auto first = makeProducer<Sample>(YAML::Load(document));
    const std::string written = encode(first);
    const auto second = makeProducer<Sample>(YAML::Load(written));
    EXPECT_TRUE(equalValues(first.value, second.value)) << written;
    // Writing the second producer must give the same text, so one pass already reaches the final
    // form.
    EXPECT_EQ(encode(second), written);

    // Children are indexed by field position, and depth is field 0 of Sample.
    const auto* depth = second.tree->childByIndex(0);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(*depth->equationText(), "({d} < 16cm) ? 12mm : {d}");
    // Field 11 of Sample is 'a', the last of twelve. Within the Block under key "3", decim is 0
    // and gain is 1.
    const auto* gain3 = second.tree->childByIndex(11)->childByKey("3")->childByIndex(1);
    ASSERT_NE(gain3, nullptr);
    EXPECT_EQ(*gain3->equationText(), "{g} * 2 + 1dB");
}

TEST(RecordFamily, producesIntoACopy) {
    const auto producer = makeProducer<Sample>(
        YAML::Load(ownerText + std::string("depth: '{d}'\na: {'1': {gain: '{g}', decim: '{n}'}}")));
    const Inputs inputs = {
        {"d", Quantity(2, UnitType::cm)}, {"g", Quantity(3, UnitType::dB)}, {"n", Quantity(100)}};
    // The equations are evaluated into a fresh record: d = 2 cm gives a depth of 20 mm. The
    // producer's own value keeps the defaults 40 and 1, so it can be used again with other inputs.
    const Sample produced = producer.produce(inputs);
    EXPECT_EQ(produced.depth, 20.0);
    EXPECT_EQ(produced.a.at("1").gain, 3.0);
    EXPECT_EQ(produced.a.at("1").decim, 100);
    EXPECT_EQ(producer.value.depth, 40.0);
    EXPECT_EQ(producer.value.a.at("1").decim, 1);

    Inputs tooMany = inputs;
    // 200 breaks the limit of 128 only once the equation is evaluated. The error lists just the
    // input that the equation uses, not d and g.
    tooMany["n"] = Quantity(200);
    EXPECT_EQ(errorOf([&] { producer.produce(tooMany); }),
              "Value 200 for decim is greater than max of 128 when evaluating equation '{n}' "
              "with inputs: 'n' -> 200");
}

TEST(RecordFamily, wholeRecordCheckAndFieldNames) {
    Block block;
    // Values assigned in code never pass through the decoder, so checkRanges has to find them.
    block.decim = 0;
    EXPECT_EQ(errorOf([&] { checkRanges(block); }), "Value 0 for decim is less than min of 1");
    Sample sample;
    // Both fields are out of range, and the first in field order is reported. Once depth is
    // corrected to 10, the same offset of -11 comes to light.
    sample.offset = -11;
    sample.depth = 500;
    EXPECT_EQ(errorOf([&] { checkRanges(sample); }),
              "Value 500 for depth is greater than max of 300");
    sample.depth = 10;
    EXPECT_EQ(errorOf([&] { checkRanges(sample); }),
              "Value -11 for offset is less than min of -10");
    EXPECT_STREQ(fieldNames<Block>()[1], "gain");
    EXPECT_EQ(fieldNames<Sample>().size(), 12u);
}

} // namespace
} // namespace qov::meta
