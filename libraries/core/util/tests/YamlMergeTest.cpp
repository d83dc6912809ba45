/*
 * Runs the merge functions on short YAML texts and files and compares the outcome through flat,
 * which writes a node tree as plain text. Two tables cover what merges and what is refused. The
 * other tests cover yaml-cpp's own exceptions, the independence of source and target, and the
 * variants for C strings, files and empty lists.
 */
#include "core/util/YamlMerge.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qov {
namespace {

namespace fs = std::filesystem;

/// A style-free text of a node, so that block and flow documents compare equal.
std::string flat(const YAML::Node& node) {
    std::string text;
    switch (node.Type()) {
    case YAML::NodeType::Null:
        return "~";
    case YAML::NodeType::Scalar:
        return node.Scalar();
    case YAML::NodeType::Sequence:
        for (const auto& element : node) {
            text += (text.empty() ? "" : ",") + flat(element);
        }
        return "[" + text + "]";
    case YAML::NodeType::Map:
        // Entries come in the order they were added, so the expected texts also fix the key order:
        // keys of earlier documents stand first.
        for (const auto& entry : node) {
            text += (text.empty() ? "" : ",") + flat(entry.first) + ":" + flat(entry.second);
        }
        return "{" + text + "}";
    default:
        return "?";
    }
}

using Texts = std::vector<std::string>;

// In the row with three documents for one key, [3] replaces the null and the last document then
// appends 4 to it.
TEST(YamlMerge, MergesDocumentsInListOrder) {
    const struct {
        Texts texts;
        const char* merged;
    } cases[] = {
        {{"{a: 1}", "{b: 2}"}, "{a:1,b:2}"},
        {{"{a: [1, 2]}", "{a: [3]}"}, "{a:[1,2,3]}"},
        {{"{a: {x: 1}}", "{a: {y: 2}}"}, "{a:{x:1,y:2}}"},
        {{"{a: {x: ~}}", "{a: {x: 2}}"}, "{a:{x:2}}"},
        {{"{a: ~}", "{a: 5}"}, "{a:5}"},
        {{"{a: ~}", "{a: [3]}", "{a: [4]}"}, "{a:[3,4]}"},
        {{"a: [1]\n", "b: {x: 1}\n", "a: [2]\nb: {y: 2}\nc: 3\n"}, "{a:[1,2],b:{x:1,y:2},c:3}"},
        // A single document is returned as it is, whatever its kind.
        {{"[1, 2]"}, "[1,2]"},
        {{"plain"}, "plain"},
        {{"~"}, "~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flat(parseAndMergeYaml(c.texts)), c.merged) << c.merged;
    }
}

// Null is treated differently on the two sides: in the target it gives way to any value, but
// coming from a later document it conflicts with a scalar, a sequence or a map. An empty text
// loads as a null document, so it fails the check for maps.
TEST(YamlMerge, ConflictsThrowTheirMessages) {
    const std::string notMaps = "Cannot merge YAML as not all files are maps";
    const struct {
        Texts texts;
        std::string message;
    } cases[] = {
        {{"{a: {x: 1}}", "{a: {x: 2}}"}, "Cannot merge YAML node 'x' onto existing node at 'a'"},
        // No merging below the second level.
        {{"{a: {x: {p: 1}}}", "{a: {x: {q: 2}}}"},
         "Cannot merge YAML node 'x' onto existing node at 'a'"},
        {{"{a: 1}", "{a: 2}"}, "Cannot merge YAML onto Scalar node 'a'"},
        {{"{a: 1}", "{a: ~}"}, "Cannot merge YAML onto Scalar node 'a'"},
        {{"{a: [1]}", "{a: ~}"}, "Cannot merge YAML non-sequence node 'a' onto sequence node"},
        {{"{a: [1]}", "{a: {x: 1}}"}, "Cannot merge YAML non-sequence node 'a' onto sequence node"},
        {{"{a: {x: 1}}", "{a: ~}"}, "Cannot merge YAML non-map node 'a' onto map node"},
        {{"{a: {x: 1}}", "{a: [1]}"}, "Cannot merge YAML non-map node 'a' onto map node"},
        {{"[1]", "{a: 1}"}, notMaps},
        {{"{a: 1}", "[1]"}, notMaps},
        {{"{a: 1}", "plain"}, notMaps},
        {{"{a: 1}", ""}, notMaps},
        {{}, "Cannot parse and merge YAML from empty list"},
    };
    for (const auto& c : cases) {
        try {
            parseAndMergeYaml(c.texts);
            // Records the failure without throwing, so the handler below does not see it and the
            // loop goes on to the next row.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(YamlMerge, LibraryErrorsPassThrough) {
    // The sequence is never closed, so the second text already fails in the parser, before its
    // merge starts.
    EXPECT_THROW(parseAndMergeYaml(Texts{"{a: 1}", "{b: [1"}), YAML::ParserException);
    // A key that is not text.
    EXPECT_THROW(parseAndMergeYaml(Texts{"{a: 1}", "{[1, 2]: x}"}), YAML::BadConversion);

    const YAML::Node document = YAML::Load("{a: 1}");
    // Looking up a missing key through a const node gives an invalid node, hence the const
    // document above.
    YAML::Node invalid = document["missing"];
    YAML::Node map = YAML::Load("{b: 2}");
    YAML::Node scalar = YAML::Load("plain");
    EXPECT_THROW(mergeYaml(invalid, map), YAML::InvalidNode);
    EXPECT_THROW(mergeYaml(map, invalid), YAML::InvalidNode);
    // The scalar target alone would give the "not all files are maps" error. InvalidNode wins
    // because mergeYaml asks both nodes for their kind before it judges either.
    EXPECT_THROW(mergeYaml(scalar, invalid), YAML::InvalidNode);
}

TEST(YamlMerge, SourceStaysUntouched) {
    YAML::Node target = YAML::Load("{a: ~, m: ~}");
    const YAML::Node source = YAML::Load("{a: [3], m: {x: 1}}");
    // This merge fills both nulls from the source, and the next steps change the filled values. If
    // the source's own nodes had been attached, the added 4, 5 and y and the new x would show up
    // in source as well.
    mergeYaml(target, source);
    mergeYaml(target, YAML::Load("{a: [4], m: {y: 2}}"));
    target["a"].push_back(5);
    target["m"]["x"] = 9;

    EXPECT_EQ(flat(target), "{a:[3,4,5],m:{x:9,y:2}}");
    EXPECT_EQ(flat(source), "{a:[3],m:{x:1}}");

    YAML::Node self = YAML::Load("{a: [1, 2]}");
    // The elements to append come from a copy made beforehand, so the loop ends after two of them
    // although the target sequence grows.
    mergeYaml(self, self);
    EXPECT_EQ(flat(self), "{a:[1,2,1,2]}");
}

TEST(YamlMerge, CStringsAndFilesMergeAlike) {
    EXPECT_EQ(flat(parseAndMergeYaml(std::vector<const char*>{"a: [1]", "a: [2]\nb: 3"})),
              "{a:[1,2],b:3}");
    EXPECT_EQ(flat(mergeYamlTexts({"a: [1]", "a: [2]\nb: 3"})), "{a:[1,2],b:3}");

    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("qov-yaml-merge-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> paths{(dir / "probe.yaml").string(),
                                         (dir / "adapter.yaml").string()};
    // The temporary stream is closed at the end of its statement, so the text is written before
    // the file is loaded.
    std::ofstream(paths[0]) << "elements: [1]\ngeometry:\n  pitch: 1\n";
    std::ofstream(paths[1]) << "elements: [2]\ngeometry:\n  radius: 3\n";
    EXPECT_EQ(flat(loadAndMergeYamlFiles(paths)), "{elements:[1,2],geometry:{pitch:1,radius:3}}");
    EXPECT_EQ(flat(mergeYamlFiles(paths)), "{elements:[1,2],geometry:{pitch:1,radius:3}}");
    // The first file loads normally; the error comes from YAML::LoadFile on the second path.
    EXPECT_THROW(loadAndMergeYamlFiles({paths[0], (dir / "missing.yaml").string()}), YAML::BadFile);
    fs::remove_all(dir);

    const char* message = "Cannot parse and merge YAML from empty list";
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the braced list would not compile.
    for (const auto& merge : {+[] { parseAndMergeYaml(std::vector<const char*>{}); },
                              +[] { loadAndMergeYamlFiles({}); }}) {
        try {
            merge();
            ADD_FAILURE() << "no error for an empty list";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

} // namespace
} // namespace qov
