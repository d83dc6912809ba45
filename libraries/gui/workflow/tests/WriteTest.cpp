/*
 * Checks how workflows are written as YAML and saved to disk. Most tests parse a fixture, turn the
 * record into a node tree with encoded() and look at key order, node styles and scalars; others
 * pass the tree on through emitted() and parse the text again. A walker tree can go along with a
 * workflow and carry equations, which the writer puts in place of the values. The save tests work
 * in temporary folders and also check what is left there after a failure.
 */
#include "gui/workflow/WorkflowCodec.h"
#include "gui/workflow/tests/Printers.h"
#include "gui/workflow/tests/WorkflowFixtures.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

using qov::test::errorOf;

// Without a walker the plain values are written; with one, its equations take precedence.
// Exceptions from the encoder pass through, which the failure tests rely on.
YAML::Node encoded(const Workflow& workflow, const meta::FetchNode* walker = nullptr) {
    YAML::Node node;
    meta::encodeRecord(node, workflow, walker);
    return node;
}

// The emitter follows the style stored in each node, so the flow and block choices of the encoder
// show in the text. The returned string is a copy and outlives the emitter.
std::string emitted(const YAML::Node& node) {
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

// Keys come in the order in which they were added to the map, so comparing the result checks the
// writer's order as well as its choice of keys.
std::vector<std::string> keysOf(const YAML::Node& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first.Scalar());
    }
    return keys;
}

// A file that cannot be opened gives an empty string, so comparing with known content also shows
// that the file is still there.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Keys = std::vector<std::string>;

// The fixture's top keys are shuffled and many of its records are in flow style; the output must
// follow the writer's own order and styles instead.
TEST(WorkflowWrite, lungLayout) {
    const YAML::Node node = encoded(parseWorkflow(test::lung));
    EXPECT_EQ(keysOf(node),
              (Keys{"id", "title", "application", "measurements", "patient", "indications",
                    "impressions", "groups", "pictograms", "authors"}));
    EXPECT_EQ(node["id"].Scalar(), "{9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a}");
    EXPECT_EQ(node["application"].Scalar(), "");

    // Index 5 is the gender field, the only patient entry in the fixture with choices. Field and
    // choice list are in block style, and each choice is a flow map on one line.
    const YAML::Node gender = node["patient"][5];
    EXPECT_EQ(keysOf(gender), (Keys{"type", "text", "tag", "choices"}));
    EXPECT_EQ(gender["type"].Scalar(), "choice");
    EXPECT_EQ(gender["tag"].Scalar(), "gender");
    EXPECT_NE(gender.Style(), YAML::EmitterStyle::Flow);
    EXPECT_NE(gender["choices"].Style(), YAML::EmitterStyle::Flow);
    EXPECT_EQ(gender["choices"][0].Style(), YAML::EmitterStyle::Flow);
    EXPECT_EQ(keysOf(node["patient"][0]), (Keys{"type", "text", "tag"}));

    const YAML::Node group = node["groups"][0];
    // The fixture has this group in braces, yet it is written as a block: the style depends on the
    // kind of record, not on the source.
    EXPECT_NE(group.Style(), YAML::EmitterStyle::Flow);
    EXPECT_EQ(keysOf(group), (Keys{"text", "short text", "icon", "tag", "placement"}));
    EXPECT_EQ(node["pictograms"][0].Style(), YAML::EmitterStyle::Flow);

    const std::string text = emitted(node);
    // The quotes of the fixture are gone, since neither scalar needs them.
    EXPECT_NE(text.find("  - {filename: prone, allowUserMarker: false}\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  - text: Pleural Effusion\n    short text: PE\n"), std::string::npos)
        << text;
    // The fixture sets neither flag, so neither may turn up in the output.
    EXPECT_EQ(text.find("actOne"), std::string::npos);
    EXPECT_EQ(text.find("defaultGeneric"), std::string::npos);
}

TEST(WorkflowWrite, recordLayouts) {
    const YAML::Node node = encoded(parseWorkflow(test::everyKey));
    EXPECT_EQ(keysOf(node),
              (Keys{"id", "title", "application", "actOne", "defaultGeneric", "measurements",
                    "patient", "indications", "steps", "impressions", "groups", "placements",
                    "questions", "pictograms", "combined pictograms", "authors", "needles"}));
    // The fixture gives the ID without braces and the flags as "yes" and "FALSE"; all three are
    // written in one normal form.
    EXPECT_EQ(node["id"].Scalar(), "{5e3b43a8-0d0d-4bd2-9b3f-2a0e5c2b4e10}");
    EXPECT_EQ(node["actOne"].Scalar(), "true");
    // An explicit false is written, unlike an absent flag, so the two stay distinct for this key.
    EXPECT_EQ(node["defaultGeneric"].Scalar(), "false");
    // A present empty tag is written; an absent one is not.
    EXPECT_EQ(keysOf(node["measurements"][0]), (Keys{"tag", "group", "label", "type", "select"}));
    EXPECT_EQ(node["measurements"][0]["tag"].Scalar(), "");
    EXPECT_EQ(node["measurements"][0]["type"].Scalar(), "double distance");
    EXPECT_EQ(keysOf(node["measurements"][0]["select"][0]),
              (Keys{"id", "id2", "label", "calculator", "double calc"}));
    EXPECT_EQ(node["measurements"][0]["select"][0]["double calc"].Scalar(), "sd ratio");
    EXPECT_EQ(node["patient"][0]["tag"].Scalar(), "date input type");

    const YAML::Node field = node["indications"][0];
    EXPECT_EQ(keysOf(field), (Keys{"type", "text", "tag", "group", "visible when", "choices"}));
    EXPECT_EQ(keysOf(field["visible when"]), (Keys{"tag", "is"}));
    EXPECT_EQ(field["visible when"].Style(), YAML::EmitterStyle::Flow);
    EXPECT_EQ(keysOf(node["impressions"][0]), (Keys{"type", "text", "tag"}));

    EXPECT_EQ(node["steps"][0].Style(), YAML::EmitterStyle::Flow);
    EXPECT_EQ(node["steps"][1]["type"].Scalar(), "pictogram");
    EXPECT_EQ(node["placements"][0].Style(), YAML::EmitterStyle::Flow);
    // An empty placement counts as present and is kept, as with the empty tag above.
    EXPECT_EQ(node["groups"][0]["placement"].Scalar(), "");
    EXPECT_EQ(node["groups"][0]["cascade"].Scalar(), "true");
    // A question without choices and a combined pictogram without uses are written without the
    // key, not with an empty list.
    EXPECT_EQ(keysOf(node["questions"][1]), (Keys{"text"}));
    EXPECT_EQ(keysOf(node["combined pictograms"][1]), (Keys{"id"}));
    EXPECT_EQ(node["needles"][1].Scalar(), "a needle");
}

TEST(WorkflowWrite, defaultsLeftOut) {
    Workflow w = parseWorkflow(test::mskSpine);
    EXPECT_EQ(keysOf(encoded(w)), (Keys{"id", "title", "application", "indications"}));
    // Setting the flag to false makes its key appear, while a false actOne is left out: the two
    // flags differ in what may be omitted.
    w.defaultGeneric = false;
    w.actOne = true;
    EXPECT_EQ(keysOf(encoded(w)),
              (Keys{"id", "title", "application", "actOne", "defaultGeneric", "indications"}));

    // The missing placement and the false cascade are the two members that must not be written.
    w.groups = {{"t", "s", "i", "g", boost::none, false}};
    w.pictograms = {{"prone", false}};
    // The numbers are startX, startY, endX and endY, left out when they equal 0, 0, 1 and 1. For
    // "a" only the two Y values remain. For "b" nothing remains, as -0.0 equals 0. For "c" all
    // four are written: 1e-300 is tiny but not 0, NaN equals nothing, and 1.5 and -0.0 both differ
    // from 1.
    w.combinedPictograms = {{"c",
                             {{"a", 0, 0.15, 1, 0.85},
                              {"b", -0.0, 0, 1, 1},
                              {"c", 1e-300, std::numeric_limits<double>::quiet_NaN(), 1.5, -0.0}}}};
    const YAML::Node node = encoded(w);
    EXPECT_EQ(keysOf(node["groups"][0]), (Keys{"text", "short text", "icon", "tag"}));
    EXPECT_EQ(node["pictograms"][0]["allowUserMarker"].Scalar(), "false");
    const YAML::Node uses = node["combined pictograms"][0]["uses"];
    EXPECT_EQ(keysOf(uses[0]), (Keys{"id", "startY", "endY"}));
    // Seventeen significant digits are enough to read back the identical double, which is why 0.15
    // does not appear in its short form.
    EXPECT_EQ(uses[0]["startY"].Scalar(), "0.14999999999999999");
    EXPECT_EQ(uses[0]["endY"].Scalar(), "0.84999999999999998");
    EXPECT_EQ(keysOf(uses[1]), (Keys{"id"}));
    EXPECT_EQ(keysOf(uses[2]), (Keys{"id", "startX", "startY", "endX", "endY"}));
    EXPECT_EQ(uses[2]["startX"].Scalar(), "1e-300");
    // Written so that it reads back.
    EXPECT_TRUE(std::isnan(uses[2]["startY"].as<double>()));
}

TEST(WorkflowWrite, unnamedEnumerationFails) {
    Workflow w = parseWorkflow(test::mskSpine);
    // No enumerator has the value -1, so there is no name to write and the encoder throws instead
    // of writing the number.
    w.indications[0].type = static_cast<FieldType>(-1);
    EXPECT_EQ(errorOf([&] { encoded(w); }), "Unrecognized FieldType: -1");
    // Parsed afresh, because the bad field type from above would otherwise be reported first or
    // hide the step's error.
    w = parseWorkflow(test::mskSpine);
    // A default Step already has the unnamed type -1, so a step whose type was never set cannot be
    // written.
    w.steps.push_back(Step{});
    EXPECT_EQ(errorOf([&] { encoded(w); }), "Unrecognized StepType: -1");
}

// Compares the records and not the texts, since quotes, styles and key order change on the way.
// Every fixture goes through, as each has keys that others lack.
TEST(WorkflowWrite, readWriteReadIsEqual) {
    for (const char* text : {test::vascular, test::prostate, test::ivf, test::lung, test::breastRad,
                             test::mskSpine, test::everyKey}) {
        const Workflow first = parseWorkflow(text);
        const Workflow second = parseWorkflow(emitted(encoded(first)));
        EXPECT_EQ(second, first) << text;
    }
    const Workflow large = parseWorkflow(test::largeDescription());
    EXPECT_EQ(parseWorkflow(emitted(encoded(large))), large);
}

TEST(WorkflowWrite, equationsWrittenFromTheWalkerTree) {
    // The same tree is used for reading, writing and evaluating. The parser stores the equations
    // in it, and the workflow alone would lose them.
    const auto tree = meta::makeRootWalker<Workflow>();
    const Workflow w = parseWorkflow(
        YAML::Load("id: 5e3b43a8-0d0d-4bd2-9b3f-2a0e5c2b4e10\ntitle: \"{t}\"\napplication: \"\"\n"
                   "actOne: \"{act}\"\n"
                   "steps: [ { type: \"{kind}\", tag: s } ]\n"
                   "groups: [ { text: \"{organ}\", short text: S, icon: i, tag: g } ]\n"
                   "measurements: [ { label: L, type: time, select: [ { id: a, calculator: \"{c}\" "
                   "} ] } ]\n"
                   "combined pictograms: [ { id: c, uses: [ { id: p, startX: \"{x}\" } ] } ]\n"),
        tree.get());
    // With a tree, braces in flags, enumerations and byte texts are kept as equations and the
    // members keep their defaults; QString members take them as text.
    EXPECT_EQ(w.title, "{t}");
    EXPECT_FALSE(w.actOne);
    EXPECT_EQ(w.steps[0].type, static_cast<StepType>(-1));
    EXPECT_EQ(w.groups[0].text, "");
    EXPECT_EQ(w.measurements[0].select[0].calculator, measure::Calculator{});
    EXPECT_EQ(w.combinedPictograms[0].uses[0].startX, 0.0);

    const YAML::Node node = encoded(w, tree.get());
    // This one comes from the title member itself, which took the braces as text; the equations
    // checked below come from the tree.
    EXPECT_EQ(node["title"].Scalar(), "{t}");
    EXPECT_EQ(node["actOne"].Scalar(), "{act}");
    EXPECT_EQ(node["steps"][0]["type"].Scalar(), "{kind}");
    EXPECT_EQ(node["groups"][0]["text"].Scalar(), "{organ}");
    EXPECT_EQ(node["measurements"][0]["select"][0]["calculator"].Scalar(), "{c}");
    EXPECT_EQ(node["combined pictograms"][0]["uses"][0]["startX"].Scalar(), "{x}");
    // The equation texts are quoted so that they read back as scalars.
    EXPECT_NE(emitted(node).find("title: \"{t}\""), std::string::npos);

    // Evaluating the tree stores the results through the walkers, enumerations by name.
    Workflow evaluated = w;
    // Works on the copy, so the defaults checked in w stay as they are. Each name stands for the
    // braces of the same name, for example "x" turns startX from 0.0 into 0.5.
    tree->evaluate(&evaluated, {{"act", true},
                                {"kind", std::string("annotation")},
                                {"organ", std::string("liver")},
                                {"c", std::string("trace area")},
                                {"x", Quantity(0.5)}});
    EXPECT_TRUE(evaluated.actOne);
    EXPECT_EQ(evaluated.steps[0].type, StepType::annotation);
    EXPECT_EQ(evaluated.groups[0].text, "liver");
    EXPECT_EQ(evaluated.measurements[0].select[0].calculator, measure::Calculator::traceArea);
    EXPECT_EQ(evaluated.combinedPictograms[0].uses[0].startX, 0.5);
}

TEST(WorkflowWrite, handMadeTitleEquationReplacesTheValue) {
    Workflow w = parseWorkflow(test::mskSpine);
    w.title = "Shown";
    const auto tree = meta::makeRootWalker<Workflow>();
    // Parsing keeps braces in a title as text, so the equation has to be set by hand. It goes into
    // the tree only, and w.title stays "Shown", as the write without the tree confirms.
    tree->walkTo<QString, 1>()->setEquation(boost::none, "{t}");
    EXPECT_EQ(encoded(w, tree.get())["title"].Scalar(), "{t}");
    EXPECT_EQ(encoded(w)["title"].Scalar(), "Shown");
}

TEST(WorkflowWrite, invalidTargetNode) {
    // Must be const: the const lookup of an absent key gives an invalid node, whereas the
    // non-const one would give a node that can be assigned to, and nothing would throw.
    const YAML::Node map = YAML::Load("{a: 1}");
    YAML::Node invalid = map["missing"];
    EXPECT_THROW(meta::encodeRecord(invalid, parseWorkflow(test::mskSpine), nullptr),
                 YAML::InvalidNode);
}

TEST(WorkflowSave, savesAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("workflow.yml").toStdString();
    const Workflow lung = parseWorkflow(test::lung);
    saveWorkflow(lung, path);
    EXPECT_EQ(parseWorkflowFile(path), lung);
    // Replacing an existing file.
    const Workflow ivf = parseWorkflow(test::ivf);
    saveWorkflow(ivf, path);
    EXPECT_EQ(parseWorkflowFile(path), ivf);
    // Only the target may remain after two saves, with no temporary or backup file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"workflow.yml"});
}

TEST(WorkflowSave, failuresLeaveTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("workflow.yml").toStdString();
    // The unnamed stream closes at the end of the statement, so "old" is on disk before the first
    // save.
    std::ofstream(path) << "old";

    Workflow nullId = parseWorkflow(test::ivf);
    nullId.id = QUuid();
    // Saving refuses a null ID although the encoder accepts it, so this rule belongs to
    // saveWorkflow.
    EXPECT_EQ(errorOf([&] { saveWorkflow(nullId, path); }),
              "Node 'id': Invalid UUID: {00000000-0000-0000-0000-000000000000}");
    // The writer itself still writes the null id.
    EXPECT_EQ(encoded(nullId)["id"].Scalar(), "{00000000-0000-0000-0000-000000000000}");

    Workflow unnamed = parseWorkflow(test::ivf);
    // A default field has the type -1, which makes the encoder throw in the middle of a save.
    unnamed.patient.push_back(PatientField{});
    EXPECT_EQ(errorOf([&] { saveWorkflow(unnamed, path); }), "Unrecognized FieldType: -1");
    // Read after both failed saves, so it covers the null ID and the unnamed type together.
    EXPECT_EQ(readFile(path), "old");

    // The parent folder does not exist and saving must not create it. The error has to name the
    // full path, while its other words are left open.
    const std::string missing = dir.filePath("no folder/workflow.yml").toStdString();
    const std::string error = errorOf([&] { saveWorkflow(parseWorkflow(test::ivf), missing); });
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
    // Counts files after all three failures, so none of them may leave a partly written file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"workflow.yml"});
}

} // namespace
} // namespace qov::workflow
