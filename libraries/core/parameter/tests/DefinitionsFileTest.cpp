/*
 * Checks reading and writing of parameter texts, definitions and context lists as YAML. Parsing is
 * tested on text in memory, saving by a round trip through a temporary file, with a look at the
 * raw text where its layout matters. Values of params stay uninterpreted text, while definitions
 * are decoded into typed fields. Errors are compared by their full text where the message is this
 * library's own, and otherwise by a part of it or by type.
 */
#include "core/parameter/DefinitionsFile.h"

#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qov::parameter {
namespace {

using test::errorOf;

// Text that is not valid YAML throws from YAML::Load, before the decoder is reached.
Definitions parse(const std::string& text) {
    return parseDefinitions(YAML::Load(text));
}

// Gives an empty string if the file cannot be opened, so a test that looks for something in the
// text fails instead of throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A file name of its own under the temporary folder, removed afterwards.
struct TempFile {
    // The name depends on the process alone: parallel test processes stay apart, but two of these
    // alive in one process would share a file.
    TempFile() : path("/tmp/qov-definitions-" + std::to_string(::getpid()) + ".yml") {}
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(DefinitionsFile, DecodesAMergedPresetVerbatimAndSorted) {
    const auto definitions = parse(R"yaml(
params:
  pwSweepFast: false
  pwBlankTime: 10ms
  pwDma: "8 * round({pwPrf} / {pwLrf})"
  pw steer: 0 degrees
  pwMode: mono
  pwPrf: 4kHz
  pwWfFreq: "{pwPrf} * 0.075"
definitions:
  - id: pwPrf
    description: PW PRF
    units: kHz
    min: 2.5
    max: 5.0
  - id: pw steer
    description: PW steering angle
    units: degrees
    min: -15
    max: 15
    step: 5.0
)yaml");
    // Quoted or not, the entries arrive as the text written, so false stays "false". The map sorts
    // by character code, and the space in "pw steer" puts it before "pwBlankTime".
    const Map expected = {{"pw steer", "0 degrees"},
                          {"pwBlankTime", "10ms"},
                          {"pwDma", "8 * round({pwPrf} / {pwLrf})"},
                          {"pwMode", "mono"},
                          {"pwPrf", "4kHz"},
                          {"pwSweepFast", "false"},
                          {"pwWfFreq", "{pwPrf} * 0.075"}};
    EXPECT_EQ(definitions.params, expected);
    ASSERT_EQ(definitions.definitions.size(), 2u);
    // The definitions keep the order of the file, unlike the params. "pwPrf" gives no step, so its
    // last field is none.
    EXPECT_EQ(definitions.definitions[0],
              (Info{"pwPrf", "PW PRF", UnitType::kHz, 2.5, 5.0, boost::none}));
    EXPECT_TRUE(definitions.definitions[1].units == UnitType::degrees);
    EXPECT_EQ(definitions.definitions[1].step, 5.0);

    EXPECT_EQ(parse("{}"), Definitions{});
    // A key without a value is a null node and counts as an empty section, not as a wrong type.
    EXPECT_EQ(parse("params: ~\ndefinitions:\n"), Definitions{});
}

TEST(DefinitionsFile, Errors) {
    // In the first case the second entry both lacks its description and has an unknown key; the
    // missing one is what gets reported. Tags are case sensitive, so 'Params' is as unknown as
    // 'contexts'.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"definitions:\n  - id: a\n    description: b\n  - id: pwPrf\n    bogus: 1\n",
         "Node 'definitions': Node 'description': Missing node 'description'"},
        {"contexts: []\n", "Node 'contexts': Unexpected node, valid tags are: 'params', "
                           "'definitions'"},
        {"Params: {}\n", "Node 'Params': Unexpected node, valid tags are: 'params', "
                         "'definitions'"},
        {"definitions:\n  - id: a\n    description: b\n    max: \"{pwPrf} * 0.05\"\n",
         "Node 'definitions': Node 'max': Equation '{pwPrf} * 0.05' cannot be added to a null "
         "list of equations."},
        {"definitions: {a: 1}\n", "Node 'definitions': Expected sequence (using '-')"},
        {"params: [a]\n", "Node 'params': Expected map"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(errorOf([&] { parse(each.text); }), each.error) << each.text;
    }
    const std::string unitSuffix =
        errorOf([&] { parse("definitions:\n  - {id: a, description: b, min: 2.5kHz}\n"); });
    // rfind() with position 0 can match at the start only, so this pins the leading path of nodes
    // and leaves the rest of the text open.
    EXPECT_EQ(unitSuffix.rfind("Node 'definitions': Node 'min': ", 0), 0u) << unitSuffix;
}

TEST(DefinitionsFile, SavesKeysInOrderAndReadsThemBack) {
    TempFile file;
    const std::vector<Info> list = {
        {"pwPrf", "PW PRF", UnitType::kHz, 0.3, 5.0, boost::none},
        {"pw steer", "", UnitType::degrees, boost::none, boost::none, boost::none}};
    saveDefinitionList(list, file.path);
    const std::string text = readFile(file.path);
    // Finds the first occurrence in the whole file. For min and max that is the "pwPrf" entry,
    // since the second one has neither.
    const auto at = [&](const char* key) { return text.find(key); };
    EXPECT_LT(at("id:"), at("description:"));
    EXPECT_LT(at("description:"), at("units:"));
    EXPECT_LT(at("units:"), at("min:"));
    EXPECT_LT(at("min:"), at("max:"));
    // No entry has a step, and an absent field is left out rather than written as null.
    EXPECT_EQ(at("step:"), std::string::npos);
    // 0.3 is written with 17 significant digits, enough to read the identical double back, as the
    // comparison of the lists below requires.
    EXPECT_NE(text.find("0.29999999999999999"), std::string::npos);
    EXPECT_NE(text.find("°"), std::string::npos) << "degrees are written by their canonical name";
    EXPECT_EQ(loadDefinitionList(file.path), list);

    saveDefinitionList({}, file.path);
    EXPECT_TRUE(loadDefinitionList(file.path).empty());
    // An empty list must still be written as a sequence: a null document or a map would not do, as
    // loading insists on a sequence.
    EXPECT_EQ(YAML::LoadFile(file.path).Type(), YAML::NodeType::Sequence);

    // Covers a transform with a prefix, one without, and a context without transforms. The
    // trailing space of "b/color " belongs to the prefix and has to survive the file.
    const std::vector<ContextInfo> contexts = {
        {Context::main,
         {{ContextTransform::viewportToScanConvert, {"b/color "}},
          {ContextTransform::decimationToSamplingRate, {}}}},
        {Context::listen, {}}};
    saveContextList(contexts, file.path);
    // An empty list of transforms is omitted, and the equality below shows that its absence reads
    // back as empty.
    EXPECT_EQ(readFile(file.path).find("transforms: []"), std::string::npos);
    EXPECT_EQ(loadContextList(file.path), contexts);

    saveParamsMap({{"pw steer", "0 degrees"}, {"pwDma", "{a} * 2"}}, file.path);
    const YAML::Node params = YAML::LoadFile(file.path);
    EXPECT_EQ(params["pw steer"].as<std::string>(), "0 degrees");
    // Unquoted, a text starting with a brace would open a YAML map, so it returns as a string only
    // if the writer quotes it.
    EXPECT_EQ(params["pwDma"].as<std::string>(), "{a} * 2");
}

TEST(DefinitionsFile, AMissingOrMalformedListFailsToLoad) {
    TempFile file;
    const std::string missing = file.path + ".missing";
    // The two loaders return different types, so both branches are cast to void to fit one
    // conditional expression.
    const auto load = [&](const std::string& path, bool contexts) {
        return errorOf(
            [&] { contexts ? (void)loadContextList(path) : (void)loadDefinitionList(path); });
    };
    for (const bool contexts : {false, true}) {
        SCOPED_TRACE(contexts ? "context list" : "definition list");
        // The YAML library's own texts: only a part of them is pinned.
        EXPECT_NE(load(missing, contexts).find("bad file"), std::string::npos);
        // The temporary stream truncates the previous content and closes at the end of the
        // statement, so the text is on disk before the load below opens the file.
        std::ofstream(file.path) << "- [unclosed\n";
        EXPECT_THROW(contexts ? (void)loadContextList(file.path)
                              : (void)loadDefinitionList(file.path),
                     YAML::ParserException);
        // This is valid YAML but a map, so the message is the decoder's own and can be compared in
        // full.
        std::ofstream(file.path) << "id: a\n";
        EXPECT_EQ(load(file.path, contexts), "Expected sequence (using '-')");
    }
    std::ofstream(file.path) << "- {id: a, description: b, units: furlongs}\n";
    EXPECT_NE(load(file.path, false).find("furlongs"), std::string::npos);
    std::ofstream(file.path) << "- {transforms: []}\n";
    EXPECT_EQ(load(file.path, true), "Node 'type': Missing node 'type'");
}

// The folder does not exist, so opening the file for writing fails. Even an empty list must report
// that instead of passing silently.
TEST(DefinitionsFile, AnUnwritablePathThrowsNamingIt) {
    const std::string path = "/nonexistent-folder/list.yml";
    const std::string error = errorOf([&] { saveDefinitionList({}, path); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
} // namespace qov::parameter
