/*
 * Follows a record from YAML text to finished values. makeProducer decodes constants straight into
 * `value` and keeps equations in `tree`; produce then evaluates the tree against named inputs and
 * returns a new record, leaving the producer as it was. Constants are checked while reading,
 * equation results only when produced, and the two paths word their errors differently.
 * encodeRecord takes the same value and tree to write YAML again. The Stage and Chain records
 * serve the tests as examples of scalar, optional, list, character array and map fields.
 */
#include "core/meta/Codec.h"
#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <thread>

namespace qov::metatest {

// clang-format off
QOV_ENUM(Mode,
    ((off, "off"))
    ((fast, "fast"))
    ((slow, "slow")))
// clang-format on

struct Stage {
    // A default stays in the decoded record when the key is absent and also when the key holds an
    // equation, until produce fills in the result.
    double depth = 40;
    std::uint8_t count = 1;
    bool enabled = false;
    Mode mode = Mode::off;
    std::string label;
    // An equation on this field engages the optional with 0 at decoding, so none means that the
    // key was absent.
    boost::optional<double> gain;
    std::vector<double> taps;
    // Holds up to four bytes without a terminator, so it must be read with its length and not as a
    // C string.
    char tag[4] = {};
};

// The pointer only selects the overload and is not read. The function sits in the record's
// namespace so that argument-dependent lookup can find it from qov::meta.
inline auto qovFields(const Stage*) {
    using namespace qov::meta;
    // The order matters: the tree identifies children by position in this list, depth being 0 and
    // count 1. The limits of count are narrower than its type, so 300 fails in the cast while 0
    // fails in the range check. For taps the minimum applies to the elements.
    return fields(field("depth", &Stage::depth).unit(UnitType::mm).range(0, 300),
                  field("count", &Stage::count).range(1, 200), field("enabled", &Stage::enabled),
                  field("mode", &Stage::mode), field("label", &Stage::label),
                  field("gain", &Stage::gain).unit(UnitType::dB).max(60),
                  field("taps", &Stage::taps).min(-1), field("tag", &Stage::tag));
}

struct Chain {
    int version = 1;
    // A std::map keeps its blocks sorted by name, and the tree finds them by key instead of by
    // index.
    std::map<std::string, Stage> stages;
    std::map<std::string, std::vector<double>> curves;
};

// stages has index 1 here, the number by which the tree tests look it up.
inline auto qovFields(const Chain*) {
    using namespace qov::meta;
    return fields(field("version", &Chain::version), field("stages", &Chain::stages),
                  field("curves", &Chain::curves));
}

} // namespace qov::metatest

namespace qov::meta {
namespace {

using metatest::Chain;
using metatest::Mode;
using metatest::Stage;

using qov::test::errorOf;

// Throws for an invalid constant, so a producer that exists holds only constants that passed their
// checks.
Producer<Stage> parseStage(const std::string& text) {
    return makeProducer<Stage>(YAML::Load(text));
}

TEST(Producer, storesEachResultConvertedIntoItsField) {
    const auto producer = parseStage(R"(
depth: "{d} * 2"
count: "{n}"
enabled: "{on}"
mode: "{m}"
label: "{on} ? 1 : 2"
gain: "{g}"
taps: [1, "{t}", 3]
)");
    // Equations leave the decoded record at its defaults (an optional engaged with 0).
    EXPECT_TRUE(equalValues(producer.value, [] {
        // The equation in the middle of taps leaves a 0 as placeholder, which keeps the positions
        // of the constants around it.
        Stage expected;
        expected.gain = 0.0;
        expected.taps = {1, 0, 3};
        return expected;
    }()));

    // 3 cm times 2 is 6 cm, stored as 60 because depth is in mm. 199.9 is truncated to 199, inside
    // the limit of 200. The input that no equation mentions is ignored.
    const Inputs inputs = {{"d", Quantity(3, UnitType::cm)},
                           {"n", Quantity(199.9)},
                           {"on", true},
                           {"m", std::string("slow")},
                           {"g", Quantity(12, UnitType::dB)},
                           {"t", Quantity(-0.5)},
                           {"unused", Quantity(1)}};
    const Stage stage = producer.produce(inputs);
    EXPECT_EQ(stage.depth, 60.0);
    EXPECT_EQ(stage.count, 199);
    EXPECT_TRUE(stage.enabled);
    EXPECT_EQ(stage.mode, Mode::slow);
    // The equation yields the number 1, which a text field does not take. The produced record then
    // holds the equation's own text, although the decoded record held an empty label.
    EXPECT_EQ(stage.label, "{on} ? 1 : 2") << "a number result leaves the equation's text";
    EXPECT_EQ(stage.gain, 12.0);
    EXPECT_EQ(stage.taps, (std::vector<double>{1, -0.5, 3}));

    // The producer is unchanged and produces the same again.
    EXPECT_EQ(producer.value.depth, 40.0);
    EXPECT_TRUE(equalValues(producer.produce(inputs), stage));
}

TEST(Producer, errorsNameTheEquationAndItsInputs) {
    // The steps run in the order unit conversion, cast, range check, and the first to fail gives
    // the reason. The suffix lists only inputs that the equation uses and that were supplied,
    // sorted by name: in the last row 'z' is left out as unused and 'c' as missing. A quantity is
    // not turned into a boolean, not even 1.
    const struct {
        const char* document;
        Inputs inputs;
        const char* message;
    } cases[] = {
        {"depth: '{x}'",
         {{"x", Quantity(20)}},
         "Cannot convert from unitless to mm when evaluating equation '{x}' with inputs: "
         "'x' -> 20"},
        {"count: '{x}'",
         {{"x", Quantity(300)}},
         "Failed to convert 300 to uint8: bad numeric conversion: positive overflow when "
         "evaluating equation '{x}' with inputs: 'x' -> 300"},
        {"count: '{x}'",
         {{"x", Quantity(0)}},
         "Value 0 for count is less than min of 1 when evaluating equation '{x}' with inputs: "
         "'x' -> 0"},
        {"depth: '{x}'",
         {{"x", Quantity(std::nan(""), UnitType::mm)}},
         "Value nan for depth is less than min of 0 when evaluating equation '{x}' with "
         "inputs: 'x' -> nan mm"},
        {"gain: '{x}'",
         {{"x", Quantity(0.061, UnitType::kW)}},
         "Cannot convert from kW to dB when evaluating equation '{x}' with inputs: "
         "'x' -> 0.060999999999999999 kW"},
        {"gain: '{x}'",
         {{"x", Quantity(61, UnitType::dB)}},
         "Value 61 for gain is greater than max of 60 when evaluating equation '{x}' with "
         "inputs: 'x' -> 61 dB"},
        {"taps: ['{x}']",
         {{"x", Quantity(-2)}},
         "Value -2 for taps is less than min of -1 when evaluating equation '{x}' with "
         "inputs: 'x' -> -2"},
        {"enabled: '{x}'",
         {{"x", Quantity(1)}},
         "Attempt to retrieve parameter 'equation' as type boolean when type is quantity when "
         "evaluating equation '{x}' with inputs: 'x' -> 1"},
        {"mode: '{x}'",
         {{"x", true}},
         "Attempt to retrieve parameter 'equation' as type string when type is boolean when "
         "evaluating equation '{x}' with inputs: 'x' -> true"},
        {"depth: '{b} + {a} + {c}'",
         {{"z", Quantity(1)}, {"b", Quantity(2, UnitType::mm)}, {"a", Quantity(1, UnitType::mm)}},
         "Input 'c' is missing when evaluating equation '{b} + {a} + {c}' with inputs: "
         "'a' -> 1 mm, 'b' -> 2 mm"},
    };
    for (const auto& c : cases) {
        // Parsing stays outside errorOf, so a document that fails to decode cannot be mistaken for
        // the expected evaluation error.
        const auto producer = parseStage(c.document);
        EXPECT_EQ(errorOf([&] { producer.produce(c.inputs); }), c.message) << c.document;
    }
    const auto producer = parseStage("mode: '{x}'");
    // rfind with position 0 tests for a prefix, which leaves the list of valid values unpinned.
    EXPECT_EQ(errorOf([&] {
                  producer.produce({{"x", std::string("pale")}});
              }).rfind("Unrecognized Mode: 'pale'; valid values are: ", 0),
              0u);
}

// These errors come from parseStage before any input exists, so they carry the node's name as a
// prefix instead of the equation and its inputs.
TEST(Producer, constantsAreCheckedWhenReadEvenBesideEquations) {
    EXPECT_EQ(errorOf([] { parseStage("{depth: '{d}', count: 0}"); }),
              "Node 'count': Value 0 for count is less than min of 1");
    EXPECT_EQ(errorOf([] { parseStage("{count: '{n}', depth: 301 mm}"); }),
              "Node 'depth': Value 301 for depth is greater than max of 300");
}

TEST(Producer, treeQueries) {
    const auto plain = parseStage("{depth: 1 cm, taps: [1]}");
    // Without equations the tree still exists but has no children. It can be evaluated with no
    // inputs, and produce returns the constants alone.
    EXPECT_TRUE(plain.tree->children.empty());
    EXPECT_TRUE(plain.tree->canEvaluate({}));
    EXPECT_TRUE(equalValues(plain.produce({}), plain.value));
    EXPECT_EQ(plain.value.depth, 10.0);

    const auto producer = parseStage("{depth: '{a} + {b}', count: '{b} * {c}'}");
    // collectInputs appends to the caller's list and skips names already in it. With "b" present,
    // only "a" and "c" are added; after the clear the names come in order of first use, and "b"
    // appears once although both equations use it.
    std::vector<std::string> names = {"b"};
    producer.tree->collectInputs(names);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    names.clear();
    producer.tree->collectInputs(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    const Inputs some = {{"a", Quantity(1, UnitType::mm)}, {"b", Quantity(2, UnitType::mm)}};
    // One missing input makes the whole tree unready, even though depth could be computed from a
    // and b alone.
    EXPECT_FALSE(producer.tree->canEvaluate(some));
    Inputs all = some;
    all["c"] = Quantity(3, UnitType::mm);
    EXPECT_TRUE(producer.tree->canEvaluate(all));
    // Pruned: only the two fields holding equations are left, identified by field index.
    ASSERT_EQ(producer.tree->children.size(), 2u);
    EXPECT_TRUE(producer.tree->childByIndex(0)->hasEquation());
    EXPECT_TRUE(producer.tree->childByIndex(1)->hasEquation());
    // Index 2 is `enabled`, which holds no equation. The lookup returns null for a pruned field,
    // so callers must test the result.
    EXPECT_EQ(producer.tree->childByIndex(2), nullptr);
}

TEST(Producer, sharedBetweenThreads) {
    const auto producer = parseStage("{depth: '{d} * 2', count: '{n}', taps: ['{n} / 2']}");
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized, so the counters
    // need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&producer, &failures, t] {
            for (int i = 1; i <= 150; ++i) {
                // For thread t, n runs from t + 2 to t + 151, so it stays inside the 1 to 200
                // allowed for count.
                const int n = (i + t) % 200 + 1;
                // An exception that left the thread function would end the process, so it is
                // counted as a failure instead.
                try {
                    const Stage stage =
                        producer.produce({{"d", Quantity(i, UnitType::mm)}, {"n", Quantity(n)}});
                    // Exact comparison is sound because doubling a small integer or halving it
                    // loses nothing in a double.
                    failures[t] +=
                        stage.depth != 2.0 * i || stage.count != n || stage.taps.at(0) != n / 2.0;
                } catch (const std::exception&) {
                    ++failures[t];
                }
            }
        });
    }
    // The joins must come before the counters are read and before the producer that the threads
    // refer to goes out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Producer, nullAndEmptyDocumentsGiveDefaults) {
    for (const char* text : {"", "~", "{}", "[]"}) {
        const auto producer = parseStage(text);
        EXPECT_TRUE(equalValues(producer.value, Stage{})) << text;
    }
    // Among repeated field keys the first wins and the second is not even checked: 99 would be in
    // range, but 3 is kept. Repeated block names in a map behave the other way round.
    EXPECT_EQ(parseStage("{count: 3, count: 99}").value.count, 3) << "first of a repeated key";
    // A list where a record belongs: every key is absent, and an item is no key.
    EXPECT_THROW(parseStage("[1]"), YAML::InvalidNode);
}

TEST(Codec, characterArraysAreBoundedCopies) {
    // Longer text is cut to four bytes and shorter text is padded with zeros. A character array
    // takes no equation, so '{x}' is stored as it stands. The explicit lengths keep the zero bytes
    // in the expected strings.
    const struct {
        const char* document;
        std::string stored;
        const char* written;
    } cases[] = {
        {"tag: ab", std::string("ab\0\0", 4), "ab"},
        {"tag: abcd", "abcd", "abcd"},
        {"tag: abcdefgh", "abcd", "abcd"},
        {"tag: ''", std::string(4, '\0'), ""},
        {"tag: '{x}'", std::string("{x}\0", 4), "{x}"},
    };
    for (const auto& c : cases) {
        const auto producer = parseStage(c.document);
        // All four bytes are compared, padding included; writing stops at the first zero or at the
        // end of the array.
        EXPECT_EQ(std::string(producer.value.tag, 4), c.stored) << c.document;
        YAML::Node node;
        encodeRecord(node, producer.value, producer.tree.get());
        EXPECT_EQ(node["tag"].Scalar(), c.written) << c.document;
    }
}

// Fields at their defaults are not written, as the absent version and curves show. An entry made
// only of defaults must still appear as {}, or its name would be lost when the text is read again.
TEST(Codec, emptyEntriesKeepTheirPlace) {
    const auto stages = makeProducer<Chain>(YAML::Load("stages: {s: {}}"));
    YAML::Node written;
    encodeRecord(written, stages.value, stages.tree.get());
    YAML::Emitter emitted;
    emitted << written;
    EXPECT_EQ(std::string(emitted.c_str()), "stages:\n  s: {}");

    const auto producer = makeProducer<Chain>(YAML::Load("curves: {a: [], b: [1, 2]}"));
    YAML::Node node;
    encodeRecord(node, producer.value, producer.tree.get());
    YAML::Emitter out;
    out << node;
    // The empty list must be written as a sequence and not as null or nothing, so that key "a"
    // survives the round trip checked below.
    EXPECT_TRUE(node["curves"]["a"].IsSequence());
    EXPECT_EQ(std::string(out.c_str()), "curves:\n  a: []\n  b:\n    - 1\n    - 2");
    const auto again = makeProducer<Chain>(YAML::Load(out.c_str()));
    EXPECT_TRUE(equalValues(again.value, producer.value));
    EXPECT_EQ(again.value.curves.count("a"), 1u);
}

TEST(Producer, emptyOptionalIsEngagedForItsEquation) {
    auto producer = parseStage("gain: '{g} + 1dB'");
    // Decoding had engaged the optional. Clearing it by hand makes produce engage it again before
    // storing 2 dB + 1 dB.
    producer.value.gain = boost::none;
    EXPECT_EQ(producer.produce({{"g", Quantity(2, UnitType::dB)}}).gain, 3.0);
}

TEST(Producer, blockMapTreeAndRepeatedBlocks) {
    const auto producer = makeProducer<Chain>(YAML::Load(R"(
stages:
  b: {count: 5}
  a: {depth: "{d}"}
)"));
    ASSERT_EQ(producer.tree->children.size(), 1u);
    // The child is looked up by field index, not by its position among the children: stages is
    // field 1 although it is the only child left. Block b holds constants only and has been
    // pruned.
    const FetchNode* stages = producer.tree->childByIndex(1);
    ASSERT_NE(stages, nullptr);
    ASSERT_EQ(stages->children.size(), 1u);
    EXPECT_NE(stages->childByKey("a"), nullptr);
    EXPECT_EQ(producer.produce({{"d", Quantity(7, UnitType::mm)}}).stages.at("a").depth, 7.0);

    // A block whose entry has gone fails with the accessor's error, unwrapped.
    auto broken = makeProducer<Chain>(YAML::Load("stages: {a: {depth: '{d}'}}"));
    // The tree still has a branch for "a" that reaches into the value by key, so the value and its
    // tree must be changed together.
    broken.value.stages.clear();
    EXPECT_THROW(broken.produce({{"d", Quantity(7, UnitType::mm)}}), std::out_of_range);

    // A block name given twice: the later block wins wholly, its earlier equations are gone.
    const auto repeated = makeProducer<Chain>(YAML::Load(R"(
stages:
  a: {depth: "{d}", label: first}
  a: {count: 7}
)"));
    const Stage& a = repeated.value.stages.at("a");
    // The depth equation and the label of the first block must not leak into the second: the label
    // is empty, the tree has no children and depth is back at its default of 40.
    EXPECT_EQ(a.count, 7);
    EXPECT_EQ(a.label, "");
    EXPECT_TRUE(repeated.tree->children.empty());
    EXPECT_EQ(repeated.produce({}).stages.at("a").depth, 40.0);
}

} // namespace
} // namespace qov::meta
