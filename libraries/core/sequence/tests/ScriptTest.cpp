// The script record: its section loop, tree of equations, writer and file entry points.

#include "ScriptFixture.h"

#include "core/meta/Codec.h"
#include "core/sequence/Script.h"
#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::sequence::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The short base text to which the tests append sections or in which they replace them. The
// version line comes first and is 11 characters long with its newline, so minimal.substr(11) is
// the same script without a version. The setup, afe and inertial texts are searched for literally,
// so their wording must match the find calls below.
const std::string minimal = "version: 1\n"
                            "setup: {stimulus: none}\n"
                            "afe: {vcapower: high, pgaclamp: m2, pgagain: low, activeterm: "
                            "enabled, activetermval: low, lnaclamp: low, lnagain: low, lnahpf: "
                            "off, lpf: low, digihpf: off}\n"
                            "power: {}\n"
                            "network: {maxDataRate: 40Mbps, packetSize: 16384 bytes}\n"
                            "inertial: {enabled: false}\n";

/// The 48 section keys in index order, as the tag list of an unexpected key gives them.
const std::string allTags =
    "'version', 'setup', 'afe', 'power', 'network', 'tgc', 'dtgc', 'lgc', 'tgcmax', "
    "'autoGainSel', 'sliderTgcSel', 'apod', 'lineformation', 'sasb', 'envlog', 'enhance', "
    "'edge', 'gamma', 'scurve', 'scale', 'persist', 'compress', 'autogain', 'autocontact', "
    "'automotion', 'autohr', 'flash', 'cfilf', 'cfiwfac', 'cfiproc', 'pwwf', 'pwfft', "
    "'cfienhance', 'needle', 'vibro', 'strain', 'spatialfilter', 'rawdata', 'imagebuffer', "
    "'inject', 'match', 'elements', 'noise', 'plugin', 'stream', 'imageprocessing', 'imaging', "
    "'inertial'";

// Turns a failed parse into its message, so that cases can be compared as plain strings; an empty
// result stands for success.
std::string scriptParseError(const std::string& text) {
    try {
        parseScript(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Writes through a YAML node and an emitter, so the result has no final newline. Without a tree
// the fields' present values are written; with one, the equations take the place of their
// placeholders. Errors from the encoder reach the caller.
std::string written(const Script& script, const meta::FetchNode* tree = nullptr) {
    YAML::Node node;
    encodeScript(script, node, tree);
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

// Lists the top-level keys only, in the order they stand in the text.
std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& entry : YAML::Load(text)) {
        keys.push_back(entry.first.Scalar());
    }
    return keys;
}

TEST(Script, TagListHoldsTheSectionsInIndexOrder) {
    const auto& names = meta::fieldNames<Script>();
    // Stops the test here on a wrong count. The same positions serve as the section indexes in the
    // equation tree, so adding or moving a section changes both.
    ASSERT_EQ(names.size(), 48u);
    std::string joined;
    for (const char* name : names) {
        joined += std::string(joined.empty() ? "'" : ", '") + name + "'";
    }
    EXPECT_EQ(joined, allTags);
}

TEST(Script, FailuresNameTheirSection) {
    // Pairs of text and expected message, where an empty message means the text must parse. Empty,
    // null and sequence documents all fail on the first required section. When a required key is
    // missing, that is reported before an unexpected one, as the two cfilf cases show. Of the two
    // unknown keys foo and bar only the first is named. The value 300 fails in conversion because
    // uint8 ends at 255.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Node 'version': Missing node 'version'"},
        {"# only a comment\n", "Node 'version': Missing node 'version'"},
        {"~", "Node 'version': Missing node 'version'"},
        {"[1, 2]", "Node 'version': Missing node 'version'"},
        {"version: 1\n", "Node 'setup': Missing node 'setup'"},
        {minimal + "version: ~\n", ""}, // a key given twice is read from its first place
        {"version: 1.5\n" + minimal.substr(11),
         "Node 'version': Cannot parse '1.5' as equation or int32"},
        {minimal + "apod: [1, 2]\n", "Node 'apod': Expected map"},
        {minimal + "foo: 1\nbar: 2\n", "Node 'foo': Unexpected node, valid tags are: " + allTags},

        {minimal + "cfilf: {cfi: {gain: 1}}\n",
         "Node 'cfilf': Node 'cfi': Node 'ensemble': Missing node 'ensemble'"},
        {minimal + "cfilf: {cfi: {ensemble: 8, gain: 1}}\n",
         "Node 'cfilf': Node 'cfi': Node 'gain': Unexpected node, valid tags are: 'ensemble'"},
        {minimal + "tgc: {1: [{v: 150dB, d: 0mm}]}\n",
         "Node 'tgc': Node '1': Node 'v': Value 150 for v is greater than max of 140"},
        {minimal + "lineformation: {1: {iotype: iq16iq16, nbeamsaccum: 300}}\n",
         "Node 'lineformation': Node '1': Node 'nbeamsaccum': Failed to convert 300 to uint8: "
         "bad numeric conversion: positive overflow"},
    };
    // The script text is added to the output, since the failing case could not be told from the
    // line number.
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(scriptParseError(text), error) << text;
    }
    std::string misspelt = minimal;
    // 26 is the length of the text being replaced, so the whole section is swapped.
    misspelt.replace(misspelt.find("inertial: {enabled: false}"), 26, "inertial: {enable: true}");
    // The misspelt "enable" is not what gets reported: the missing required key comes first.
    EXPECT_EQ(scriptParseError(misspelt),
              "Node 'inertial': Node 'enabled': Missing node 'enabled'");
    // Without "setup" at all, and with "setup:" left empty.
    std::string noSetup = minimal;
    // A required section with a null value counts as missing. 23 is the length of the replaced
    // setup text, here and below.
    noSetup.replace(noSetup.find("setup: {stimulus: none}"), 23, "setup:");
    EXPECT_EQ(scriptParseError(noSetup), "Node 'setup': Missing node 'setup'");
    std::string scalarSetup = minimal;
    scalarSetup.replace(scalarSetup.find("setup: {stimulus: none}"), 23, "setup: 5");
    // The key lookup on a scalar throws inside the YAML library. The section's name is still put
    // in front of that message, and the two checks leave the wording in between open.
    EXPECT_THAT(scriptParseError(scalarSetup), StartsWith("Node 'setup': "));
    EXPECT_THAT(scriptParseError(scalarSetup), HasSubstr("operator[] call on a scalar"));

    // A broken section is reported before an unexpected key, even one that comes first.
    std::string brokenAfe = "foo: 1\n" + minimal;
    // Replaces everything from the section's key up to, but not including, the end of its line, so
    // the next section still starts on its own line.
    brokenAfe.replace(brokenAfe.find("afe: {"),
                      brokenAfe.find('\n', brokenAfe.find("afe: {")) - brokenAfe.find("afe: {"),
                      "afe: {vcapower: high}");
    // Only vcapower is left, so the second field of afe is the first one missing, and "foo" goes
    // unmentioned.
    EXPECT_EQ(scriptParseError(brokenAfe), "Node 'afe': Node 'pgaclamp': Missing node 'pgaclamp'");

    // Here the document itself is the scalar, so the lookup fails before any section is entered
    // and no section name is added. A sequence, as in the table above, does not throw on lookup
    // and ends as a missing version.
    const std::string scalarDocument = scriptParseError("5");
    EXPECT_THAT(scalarDocument, HasSubstr("operator[] call on a scalar"));
    EXPECT_THAT(scalarDocument, Not(HasSubstr("Node '")));
    // Broken YAML fails in the library's own parser, whose message gives the position in the text.
    EXPECT_THAT(qov::test::errorOf([] { parseScript("a: [1"); }), HasSubstr("line 1"));
}

TEST(Script, ANullTextIsRefused) {
    // The cast gives the null pointer the type of a C string, so the call goes to the text parser
    // and not to another overload.
    EXPECT_THROW(parseScript(static_cast<const char*>(nullptr)), std::invalid_argument);
}

TEST(Script, OptionalSectionsMayBeAbsentEmptyOrInAnyOrder) {
    // The second version is ignored in favour of the first, and a "tgc:" without a value gives an
    // empty section.
    const auto producer = parseScript(minimal + "version: 7\ntgc:\n");
    EXPECT_EQ(producer.value.version, 1);
    EXPECT_TRUE(producer.value.tgc.empty());
    EXPECT_EQ(producer.value.setup.stimulus, driver::Stimulus::none);
    // No equation: the tree is the root alone.
    ASSERT_TRUE(producer.tree);
    EXPECT_TRUE(producer.tree->children.empty());
    // With 7 in the first place the result is 7, so the 1 above was read from the text and is not
    // a default.
    EXPECT_EQ(parseScript("version: 7\n" + minimal.substr(11)).value.version, 7);

    // The same sections in reverse order give the same record and the same tree.
    const YAML::Node forward = YAML::Load(fullScriptText());
    // The entries are collected in a vector first, because it can be walked backwards.
    // force_insert appends each pair without searching for an existing key, which keeps the
    // reversed order.
    YAML::Node backward(YAML::NodeType::Map);
    std::vector<std::pair<YAML::Node, YAML::Node>> entries(forward.begin(), forward.end());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        backward.force_insert(it->first, it->second);
    }
    const auto a = parseScript(forward);
    const auto b = parseScript(backward);
    EXPECT_EQ(a.value, b.value);
    // The trees are compared through the text they produce, which holds the equations at their
    // places.
    EXPECT_EQ(written(a.value, a.tree.get()), written(b.value, b.tree.get()));
}

TEST(Script, TreeKeepsOnlyThePathsToEquations) {
    // Three sections, of which apod has no equation at all and lineformation has one in '1' but
    // none in cfi.
    const auto producer =
        parseScript(minimal + "lineformation: {'1': {iotype: '{io}'}, cfi: {iotype: iq16iq16}}\n"
                              "sasb: {'1': {transition: 0mm, focus: '{focusdepth}'}}\n"
                              "apod: {'1': {shape: hamming, size: 1cm}}\n");
    std::vector<std::size_t> sections;
    for (const auto& child : producer.tree->children) {
        // 99 lies outside the 48 section indexes, so a child without an index would show up as a
        // mismatch in the list below.
        sections.push_back(child->index.value_or(99));
    }
    // Counted from zero in the tag list, 12 is lineformation and 13 is sasb. Index 11, apod, has
    // no child because it holds constants only.
    EXPECT_THAT(sections, ElementsAre(12u, 13u));
    const meta::FetchNode& lineformation = *producer.tree->children[0];
    // The cfi block was parsed into the record but gets no node. Blocks of a map are identified by
    // key, while sections are identified by index.
    ASSERT_EQ(lineformation.children.size(), 1u);
    EXPECT_EQ(lineformation.children[0]->key, "1");
    ASSERT_EQ(lineformation.children[0]->children.size(), 1u);
    EXPECT_EQ(*lineformation.children[0]->children[0]->equationText(), "{io}");

    // An enum given by an equation holds -1 until it is evaluated.
    EXPECT_EQ(static_cast<int>(producer.value.lineformation.at("1").iotype), -1);
    // The focus is passed in centimetres while the field is in millimetres: 4 gives 40, and 60
    // gives 600, which is over the limit of 500.
    const auto inputs = [](double focusCm) {
        return meta::Inputs{{"io", std::string("rf32rf16")},
                            {"focusdepth", Quantity(focusCm, UnitType::cm)}};
    };
    const Script made = producer.produce(inputs(4));
    EXPECT_EQ(made.lineformation.at("1").iotype, IoType::rf32rf16);
    EXPECT_EQ(made.sasb.at("1").focus, 40.0);
    // The message states the value in the field's unit but quotes the input as it was passed, 60
    // cm.
    EXPECT_EQ(qov::test::errorOf([&] { producer.produce(inputs(60)); }),
              "Value 600 for focus is greater than max of 500 when evaluating equation "
              "'{focusdepth}' with inputs: 'focusdepth' -> 60 cm");
    // The producer itself is never changed by evaluation.
    EXPECT_EQ(producer.value.sasb.at("1").focus, 0.0);
}

TEST(Script, EmptySectionsAreLeftOutWhenWritten) {
    const auto producer = parseScript(minimal);
    // The optional sections vanish, but power stays as an empty map. Values come out in the
    // field's own unit, so 40Mbps is written as 40000 kbps.
    EXPECT_EQ(written(producer.value),
              "version: 1\n"
              "setup: {stimulus: none}\n"
              "afe:\n  vcapower: high\n  pgaclamp: m2\n  pgagain: low\n  activeterm: enabled\n"
              "  activetermval: low\n  lnaclamp: low\n  lnagain: low\n  lnahpf: off\n"
              "  lpf: low\n  digihpf: off\n"
              "power: {}\n"
              "network: {maxDataRate: 40000 kbps, packetSize: 16384 bytes}\n"
              "inertial:\n  enabled: false");

    // Starts from a valid record, so the required sections can be written and only the added ones
    // matter.
    Script script = producer.value;
    script.tgc["1"] = {};
    script.envlog["1"] = {};
    script.envlog["1"].decim = 1;
    script.cfilf["cfi"] = {};
    script.imaging.resize(1);
    // A section is written as soon as it holds one entry, even if that entry is itself empty, such
    // as the curve checked next.
    EXPECT_THAT(keysOf(written(script)),
                ElementsAre("version", "setup", "afe", "power", "network", "tgc", "envlog", "cfilf",
                            "imaging", "inertial"));
    EXPECT_THAT(written(script), HasSubstr("tgc:\n  1: []\n"));

    // The version too may be an equation. It is written back quoted, and a quantity without a unit
    // supplies its value.
    const auto versioned = parseScript("version: '{scriptVersion}'\n" + minimal.substr(11));
    EXPECT_THAT(written(versioned.value, versioned.tree.get()),
                StartsWith("version: \"{scriptVersion}\"\nsetup:"));
    EXPECT_EQ(versioned.produce({{"scriptVersion", Quantity(3)}}).version, 3);

    // A default record cannot be written, because its stimulus still holds -1, which names no
    // enumerator.
    EXPECT_EQ(qov::test::errorOf([] { written(Script{}); }), "Unrecognized Stimulus: -1");
    // A number outside the enumerators is refused by the writer. The setup of this record is
    // valid, so the error comes from afe.
    script.afe.pgaclamp = static_cast<afe::PgaClamp>(3);
    EXPECT_EQ(qov::test::errorOf([&] { written(script); }), "Unrecognized PgaClamp: 3");
}

TEST(Script, FullScriptRoundTripsWithItsEquations) {
    const auto first = parseScript(fullScriptText());
    // Compares the number of entries per section between the source and the written text, so that
    // a dropped curve, block or step is traced to its section.
    for (const char* section : {"tgc", "dtgc", "lgc", "tgcmax", "autoGainSel", "apod", "sasb",
                                "envlog", "flash", "cfienhance", "imageprocessing", "imaging"}) {
        EXPECT_EQ(YAML::Load(fullScriptText())[section].size(),
                  YAML::Load(written(first.value, first.tree.get()))[section].size())
            << section;
    }
    const std::string text = written(first.value, first.tree.get());
    // Equations quoted singly in the source come back in double quotes with their text unchanged,
    // whether in flow maps, block maps or lists.
    EXPECT_THAT(text, HasSubstr("setup: {stimulus: none, vsound: \"{vsound}\"}"));
    EXPECT_THAT(text, HasSubstr("frameperiod: \"{performanceMode} ? 40ms : "
                                "{powerSaveFramePeriod}\""));
    EXPECT_THAT(text, HasSubstr("- {v: \"{tgc_db1}\", d: \"{tgc_dpth1}\"}"));
    EXPECT_THAT(text, HasSubstr("  - \"{sliderCurve}\"\n"));
    EXPECT_THAT(text, HasSubstr("inertial:\n  enabled: \"{imuEnabled}\""));

    // Reading the written text must give the same record, and writing that again the same text, so
    // one round trip is enough to reach a stable form.
    const auto second = parseScript(text);
    EXPECT_EQ(second.value, first.value);
    EXPECT_EQ(written(second.value, second.tree.get()), text);
    // Equal records do not prove equal equations, since both hold placeholders in those places.
    // Evaluating both with the same inputs compares what the equations yield.
    EXPECT_EQ(second.produce(fullScriptInputs()), first.produce(fullScriptInputs()));

    const Script made = first.produce(fullScriptInputs());
    EXPECT_EQ(made.afe.vcapower, afe::VcaPower::high);
    EXPECT_EQ(made.afe.lnagain, afe::LnaGain::med);
    EXPECT_EQ(made.power.vpp, 30.0);
    // The last point is the one made of equations: 32 cm becomes 320 mm.
    EXPECT_EQ(made.tgc.at("1").back(), (TGCInfo{30, 320}));
    // The fourth name comes from the sliderCurve input, the other three from the text.
    EXPECT_THAT(made.sliderTgcSel, ElementsAre("d25", "d35", "d65", "d75"));
    // performanceMode is true, so the constant 40ms is taken and not the 100 ms input. The
    // transition below turns 1 cm into 10 mm.
    EXPECT_EQ(made.lineformation.at("1").frameperiod, 40u);
    EXPECT_EQ(made.sasb.at("1").transition, 10.0);
    EXPECT_EQ(made.rawdata.at("iq").storeImu, false);
    // Guards against an evaluation that returns the placeholder record untouched.
    EXPECT_NE(made, first.value);
}

// Gives each file test a folder of its own, named after the test and the process, and removes it
// afterwards.
class ScriptFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs of the suite on one machine apart.
        folder = ::testing::TempDir() + "script-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                 std::to_string(getpid());
        // Clears what an earlier run that ended early may have left under the same name, so the
        // test starts with an empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // GoogleTest runs this after a failed assertion too, so the folder does not stay behind.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads the raw text without parsing it, so that a comparison also notices changes in layout.
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Set in SetUp and without a trailing slash, so paths are built by adding "/name".
    std::string folder;
};

TEST_F(ScriptFile, SavedScriptReadsBackAndFailuresKeepTheOldFile) {
    const std::string path = folder + "/script.yml";
    // The equations are evaluated before saving, so the file holds plain values and parses back to
    // an equal record without any inputs.
    const Script script = parseScript(fullScriptText()).produce(fullScriptInputs());
    saveScript(script, path);
    EXPECT_EQ(parseScriptFile(path).value, script);

    const std::string before = contents(path);
    // The encoder rejects the default record, and the file saved before must keep its exact
    // contents.
    EXPECT_EQ(qov::test::errorOf([&] { saveScript(Script{}, path); }), "Unrecognized Stimulus: -1");
    EXPECT_EQ(contents(path), before);

    // Saving does not create missing folders; the error names the path and nothing is left there.
    const std::string missing = folder + "/no/such/folder/script.yml";
    EXPECT_THAT(qov::test::errorOf([&] { saveScript(script, missing); }), HasSubstr(missing));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // "bad file" is the YAML library's own message for a file it cannot open.
    EXPECT_THAT(qov::test::errorOf([&] { parseScriptFile(missing); }), HasSubstr("bad file"));
}

TEST(Script, ParsesAtOnceShareNothing) {
    const std::string text = fullScriptText();
    // Made before the tasks start, so it serves as a reference from a run with no other parse
    // beside it.
    const Script expected = parseScript(text).produce(fullScriptInputs());
    std::vector<std::future<Script>> runs;
    for (int i = 0; i < 4; ++i) {
        // The async policy starts each task on its own thread; a deferred one would run only
        // inside get(), one after another. The text is captured by reference and shared for
        // reading. It is declared before the futures, so it outlives them.
        runs.push_back(std::async(std::launch::async, [&text] {
            Script last;
            // Five rounds per task make it likelier that parses and evaluations overlap. Only the
            // last result is returned for comparison.
            for (int n = 0; n < 5; ++n) {
                last = parseScript(text).produce(fullScriptInputs());
            }
            return last;
        }));
    }
    for (auto& run : runs) {
        // get() waits for the task and rethrows an exception from it here, so a failed parse on
        // another thread also fails the test.
        EXPECT_EQ(run.get(), expected);
    }
}

} // namespace
} // namespace qov::sequence::test
