/*
 * Parses workflow descriptions from YAML and compares the resulting records with expected values
 * or exact error texts. The first tests read whole fixtures, one for each family of keys; the
 * later ones put small fragments behind a valid head, so that only the fragment decides the
 * outcome. Reading is strict about unknown and missing keys but does not check references between
 * records. The error table pins the key path in front of each message, and the last test covers
 * the equality on which the other comparisons rest.
 */
#include "gui/workflow/Workflow.h"
#include "gui/workflow/tests/Printers.h"
#include "gui/workflow/tests/WorkflowFixtures.h"

#include "core/enums/Names.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace qov::workflow {
namespace {

using qov::test::errorOf;

/// A description with the three required keys and `rest` after them.
std::string withHead(const std::string& rest) {
    // The application is required as a key but may be empty. The head ends with a newline, so
    // `rest` must start with a key at column zero to continue the same map.
    return "id: \"{0b6e2f47-3c1d-4a5e-9f80-7d21c4e6a913}\"\ntitle: T\napplication: \"\"\n" + rest;
}

TEST(WorkflowRead, vascularMeasurements) {
    const Workflow w = parseWorkflow(test::vascular);
    EXPECT_EQ(w.id, QUuid("{0b6e2f47-3c1d-4a5e-9f80-7d21c4e6a913}"));
    EXPECT_EQ(w.title, "Vascular Default");
    EXPECT_EQ(w.application, "");
    EXPECT_TRUE(w.actOne);
    EXPECT_FALSE(w.defaultGeneric);
    // Must hold before the elements are indexed below; the other size assertions have the same
    // purpose.
    ASSERT_EQ(w.measurements.size(), 2u);

    const Measurement& ica = w.measurements[0];
    EXPECT_EQ(ica.tag, QString("rt ica"));
    // Keys that are left out give an empty optional, not an empty text.
    EXPECT_FALSE(ica.group);
    EXPECT_EQ(ica.label, "Rt ICA");
    EXPECT_EQ(ica.type, measure::Type::doubleVelocity);
    ASSERT_EQ(ica.select.size(), 2u);
    // A selection with one id uses `calculator`; the next one combines two ids and uses the double
    // calculator instead. The member that was not given stays none.
    EXPECT_EQ(ica.select[0], (MeasureSelect{"velocity 1", boost::none, QString("PSV"),
                                            measure::Calculator::velocity, boost::none}));
    EXPECT_EQ(ica.select[1],
              (MeasureSelect{"velocity 1", QString("velocity 2"), QString("RI"), boost::none,
                             measure::DoubleCalculator::resistiveIndex}));

    const Measurement& hr = w.measurements[1];
    EXPECT_FALSE(hr.tag);
    // The type was written differently from the calculator: "heart rate" is refused as a type and
    // "heartRate" as a calculator, as the error table shows.
    EXPECT_EQ(hr.type, measure::Type::heartRate);
    ASSERT_EQ(hr.select.size(), 1u);
    EXPECT_EQ(hr.select[0].calculator, measure::Calculator::heartRate);
    EXPECT_EQ(w.needles, std::vector<QString>{"other"});
}

// Covers the report fields: choices, conditional visibility and groups.
TEST(WorkflowRead, prostateReportFields) {
    const Workflow w = parseWorkflow(test::prostate);
    ASSERT_EQ(w.indications.size(), 2u);
    const Field& catheter = w.indications[0];
    EXPECT_EQ(catheter.type, FieldType::choice);
    EXPECT_EQ(catheter.text, "Catheter in Place");
    EXPECT_EQ(catheter.tag, "catheter");
    EXPECT_FALSE(catheter.group);
    EXPECT_FALSE(catheter.visibleWhen);
    // The order of the choices is that of the description, and it counts in comparisons.
    EXPECT_EQ(catheter.choices, (std::vector<Choice>{{"yes", "Yes"}, {"no", "No"}}));
    const Field& days = w.indications[1];
    EXPECT_EQ(days.type, FieldType::notes);
    // The condition names another field by its tag and one of that field's choices by its tag:
    // here "catheter" and "yes", both from the field before.
    EXPECT_EQ(days.visibleWhen, (VisibleWhen{"catheter", "yes"}));
    EXPECT_TRUE(days.choices.empty());

    ASSERT_EQ(w.impressions.size(), 2u);
    EXPECT_EQ(w.impressions[0].type, FieldType::option);
    EXPECT_EQ(w.impressions[0].group, QString("prostate"));
    // A group may name a placement that no "placements" list holds.
    ASSERT_EQ(w.groups.size(), 1u);
    EXPECT_EQ(w.groups[0].placement, QString("morphgac"));
    EXPECT_TRUE(w.placements.empty());
}

TEST(WorkflowRead, ivfPlacementsAndGroups) {
    const Workflow w = parseWorkflow(test::ivf);
    EXPECT_EQ(w.placements, std::vector<Placement>{{"morphgac"}});
    ASSERT_EQ(w.groups.size(), 2u);
    // The members are text, short text, icon, tag, placement and cascade. The second group leaves
    // out the last two, which gives none and false.
    EXPECT_EQ(w.groups[0], (Group{"Lt Fol", "LtF", "measure/auto.svg", "left follicle",
                                  QString("morphgac"), true}));
    EXPECT_EQ(w.groups[1],
              (Group{"Lt Ov", "LtO", "measure/volume.svg", "left ovary", boost::none, false}));
    ASSERT_EQ(w.measurements.size(), 2u);
    // A measurement refers to its group by the tag, "left ovary", and not by the text "Lt Ov" or
    // the short text "LtO".
    EXPECT_EQ(w.measurements[1].group, QString("left ovary"));
    // Without a select key the list is empty; that is not an error.
    EXPECT_TRUE(w.measurements[1].select.empty());
}

TEST(WorkflowRead, lungPatientFormGroupsAndPictograms) {
    const Workflow w = parseWorkflow(test::lung);
    EXPECT_EQ(w.title, "Lung Default");
    // The checks below index up to 7, so a shorter form has to stop the test here.
    ASSERT_EQ(w.patient.size(), 8u);
    // Patient tags are read into an enumeration, whereas the tags of report fields are free text.
    // A tag outside the enumeration therefore fails while reading, as "nickname" does in the error
    // table.
    EXPECT_EQ(w.patient[0],
              (PatientField{FieldType::text, "Patient ID", exam::KnownFields::patientId, {}}));
    EXPECT_EQ(w.patient[4].type, FieldType::date);
    EXPECT_EQ(w.patient[4].tag, exam::KnownFields::dateOfBirth);
    EXPECT_EQ(w.patient[5].tag, exam::KnownFields::gender);
    EXPECT_EQ(w.patient[5].choices.size(), 3u);
    EXPECT_EQ(w.patient[7].tag, exam::KnownFields::operatorId);
    ASSERT_EQ(w.groups.size(), 1u);
    EXPECT_EQ(w.groups[0], (Group{"Pleural Effusion", "PE", "measure/auto_volume.svg", "pe",
                                  QString("morphgac"), false}));
    // The flag is allowUserMarker, which has no default: leaving it out is an error.
    EXPECT_EQ(w.pictograms, (std::vector<Pictogram>{{"prone", false}, {"supine", true}}));
    EXPECT_EQ(w.authors, std::vector<QString>{"abdomen"});
    // The fixture names no needles, and the result is an empty list.
    EXPECT_TRUE(w.needles.empty());
}

TEST(WorkflowRead, breastCombinedPictograms) {
    const Workflow w = parseWorkflow(test::breastRad);
    ASSERT_EQ(w.combinedPictograms.size(), 1u);
    const CombinedPictogram& lesions = w.combinedPictograms[0];
    EXPECT_EQ(lesions.id, "breastlesions");
    // The four numbers are the start and end coordinates as written in the fixture. Where they are
    // left out or null they become 0, 0, 1 and 1, the whole extent.
    EXPECT_EQ(lesions.uses,
              (std::vector<PictogramRef>{{"breast_coplanar_right", 0, 0.15, 1, 0.85},
                                         {"breast_coplanar_left", 0, 0.15, 1, 0.85}}));
    EXPECT_EQ(w.pictograms,
              (std::vector<Pictogram>{{"breast_left", false}, {"breast_coplanar_left", true}}));
    // No size assertion guards this list, so at() is used: it throws on an empty list where
    // operator[] would be undefined.
    EXPECT_EQ(w.impressions.at(0).group, QString("lesion"));
}

TEST(WorkflowRead, headAloneGivesDefaults) {
    const Workflow w = parseWorkflow(test::mskSpine);
    EXPECT_EQ(w.id, QUuid("{7c8b878b-ad1c-4a97-a6ef-e86311226097}"));
    EXPECT_EQ(w.title, "MSK Spine Default");
    EXPECT_EQ(w.indications,
              (std::vector<Field>{{FieldType::notes, "Notes", "notes", {}, {}, {}}}));

    // Only id and title are set, so the comparison demands that a bare head leaves all other
    // members at the values a default-constructed Workflow has.
    Workflow expected;
    expected.id = QUuid("{0b6e2f47-3c1d-4a5e-9f80-7d21c4e6a913}");
    expected.title = "T";
    const Workflow bare = parseWorkflow(withHead(""));
    EXPECT_EQ(bare, expected);
    EXPECT_FALSE(bare.actOne);
    // The two flags default differently: actOne to false, defaultGeneric to true. A reader that
    // took a missing flag for false would break the second.
    EXPECT_TRUE(bare.defaultGeneric);
    EXPECT_TRUE(bare.measurements.empty() && bare.patient.empty() && bare.pictograms.empty() &&
                bare.authors.empty() && bare.needles.empty());
}

TEST(WorkflowRead, nullAndTildeAreAbsent) {
    // Mixes the spellings of null in YAML: no value, `~`, `null`, `Null` and `NULL`. An empty
    // sequence stands among them because it must give the same result.
    const std::string lists =
        "actOne:\ndefaultGeneric: ~\nmeasurements: ~\npatient:\nindications: null\nsteps: Null\n"
        "impressions: NULL\ngroups: []\nplacements: ~\nquestions: ~\npictograms: ~\n"
        "combined pictograms: [ { id: c, uses: ~ } ]\nauthors: ~\nneedles:\n";
    const Workflow w = parseWorkflow(withHead(lists));
    EXPECT_FALSE(w.actOne);
    // A null flag takes its default, true, rather than being converted to false.
    EXPECT_TRUE(w.defaultGeneric);
    EXPECT_TRUE(w.measurements.empty() && w.patient.empty() && w.indications.empty() &&
                w.steps.empty() && w.impressions.empty() && w.groups.empty() &&
                w.placements.empty() && w.questions.empty() && w.pictograms.empty() &&
                w.authors.empty() && w.needles.empty());
    // The record itself is kept; only its null list becomes empty.
    EXPECT_EQ(w.combinedPictograms, (std::vector<CombinedPictogram>{{"c", {}}}));

    // The same rule one level down, for the optional keys inside records. Required keys differ: a
    // null title or label counts as missing and fails.
    const Workflow optional = parseWorkflow(withHead(
        "measurements: [ { tag: ~, label: L, type: distance, select: [ { id: a, label: ~ } ] } ]\n"
        "indications: [ { type: notes, text: N, tag: n, group: ~, visible when: ~, choices: ~ } ]\n"
        "groups: [ { text: a, short text: b, icon: c, tag: d, placement: ~, cascade: ~ } ]\n"
        "combined pictograms: [ { id: c, uses: [ { id: p, startX: ~, endY: } ] } ]\n"));
    EXPECT_FALSE(optional.measurements[0].tag);
    EXPECT_FALSE(optional.measurements[0].select[0].label);
    EXPECT_EQ(optional.indications[0], (Field{FieldType::notes, "N", "n", {}, {}, {}}));
    EXPECT_EQ(optional.groups[0], (Group{"a", "b", "c", "d", boost::none, false}));
    // startX and endY are null while the other two coordinates are absent, and both ways give the
    // defaults.
    EXPECT_EQ(optional.combinedPictograms[0].uses[0], (PictogramRef{"p", 0, 0, 1, 1}));
}

TEST(WorkflowRead, scalarRules) {
    // Several YAML spellings of true are accepted, quoted ones included. Mixed case such as "yEs"
    // is not and fails in the error table.
    for (const char* yes : {"Yes", "TRUE", "true", "on", "Y", "\"true\""}) {
        EXPECT_TRUE(parseWorkflow(withHead(std::string("actOne: ") + yes)).actOne) << yes;
    }
    EXPECT_FALSE(parseWorkflow(withHead("defaultGeneric: Off")).defaultGeneric);

    // Texts take braces literally; a map or sequence where a text is expected reads as "".
    const Workflow texts = parseWorkflow(
        "id: 7c8b878b-ad1c-4a97-a6ef-e86311226097\ntitle: \"{t}\"\napplication: {a: b}\n"
        "authors: [ {x: y}, \"{z}\" ]\n"
        "steps: [ { type: question, tag: [a, b] } ]\n"
        "indications: [ { type: notes, text: \"{size}\", tag: \"{t}\" } ]\n"
        "groups: [ { text: \"{organ}\", short text: s, icon: \"{i}\", tag: t, placement: \"\" } "
        "]\n");
    // The id was written without braces and still equals the braced form.
    EXPECT_EQ(texts.id, QUuid("{7c8b878b-ad1c-4a97-a6ef-e86311226097}"));
    EXPECT_EQ(texts.title, "{t}");
    EXPECT_EQ(texts.application, "");
    // An author that is a map is kept as an empty text instead of being dropped, so the list still
    // has two elements.
    EXPECT_EQ(texts.authors, (std::vector<QString>{"", "{z}"}));
    EXPECT_EQ(texts.steps, (std::vector<Step>{{StepType::question, ""}}));
    EXPECT_EQ(texts.indications[0].text, "{size}");
    EXPECT_EQ(texts.indications[0].tag, "{t}");
    EXPECT_EQ(texts.groups[0].text, "{organ}");
    EXPECT_EQ(texts.groups[0].icon, "{i}");
    // An empty text is a value: the optional is set and holds "". Only null or a missing key gives
    // none.
    EXPECT_EQ(texts.groups[0].placement, QString(""));
}

TEST(WorkflowRead, recordsAreJudgedAlone) {
    // Keys of a record in any order; no reference between records is checked; a key given
    // twice is read from its first occurrence.
    const Workflow w = parseWorkflow(
        withHead("measurements:\n"
                 "  - { select: [ { id2: b, calculator: distance, id: a } ], type: cross, label: X,"
                 " group: nowhere }\n"
                 "groups:\n"
                 "  - { tag: g, text: A, short text: S, icon: i, placement: none }\n"
                 "  - { tag: g, text: B, short text: S, icon: i, text: C }\n"
                 "needles: [ \"no such needle\" ]\n"));
    // No group has the tag "nowhere", and reading succeeds all the same.
    EXPECT_EQ(w.measurements[0].group, QString("nowhere"));
    // The keys were written as id2, calculator, id, and each still reaches its own member.
    EXPECT_EQ(w.measurements[0].select[0],
              (MeasureSelect{"a", QString("b"), boost::none, measure::Calculator::distance,
                             boost::none}));
    ASSERT_EQ(w.groups.size(), 2u);
    EXPECT_EQ(w.groups[1].text, "B");
    // Needle names are kept as plain text here. Unknown ones are dropped with a warning later,
    // when NeedleSelections builds its rows.
    EXPECT_EQ(w.needles, std::vector<QString>{"no such needle"});
}

TEST(WorkflowRead, textAndFileForms) {
    const std::string text = test::ivf;
    const Workflow fromString = parseWorkflow(text);
    // A C string is parsed as text, not taken for a path; files have a function of their own.
    EXPECT_EQ(parseWorkflow(text.c_str()), fromString);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("workflow.yml").toStdString();
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before it is read back.
    std::ofstream(path) << text;
    EXPECT_EQ(parseWorkflowFile(path), fromString);
    // The message for a file that cannot be opened is the YAML library's, so only a part of it is
    // looked for.
    EXPECT_NE(errorOf([&] { parseWorkflowFile(path + ".missing"); }).find("bad file"),
              std::string::npos);
}

// How much of a message is pinned: all of it where the reader words it, the beginning where a list
// of valid values or a conversion text follows, and a fragment where the YAML library words it.
enum class Match { exact, prefix, contains };

// One failing description. `text` is the complete document, and how `error` is compared depends on
// `match`; `name` only labels the failure output.
struct BadInput {
    const char* name;
    std::string text;
    std::string error;
    Match match;
};

// The top-level keys in the order the error message lists them. The text is compared exactly, so
// adding, renaming or reordering a key in the reader has to be repeated here.
const char* const allKeys =
    "'id', 'title', 'application', 'actOne', 'defaultGeneric', 'measurements', 'patient', "
    "'indications', 'steps', 'impressions', 'groups', 'placements', 'questions', 'pictograms', "
    "'combined pictograms', 'authors', 'needles'";

TEST(WorkflowRead, badInputs) {
    // Well-formed, yet refused: a QUuid made from unreadable text is also the nil id, so both
    // cases below end in the same "Invalid UUID" error.
    const std::string nilId = "{00000000-0000-0000-0000-000000000000}";
    // The path in a message grows from the outside in: a selection lacking its id gives "Node
    // 'measurements': Node 'select': Node 'id': ", without list positions. Missing keys win over
    // unknown ones, so "Title" without an id reports the id. When several required keys are
    // missing the first one is named: a group without text and tag reports the text. An empty or
    // sequence document simply has no id. Braces fail wherever a name, flag or number is read,
    // because no equations are supplied.
    const std::vector<BadInput> cases = {
        {"missing id", "title: T\napplication: \"\"\n", "Node 'id': Missing node 'id'",
         Match::exact},
        {"empty document", "", "Node 'id': Missing node 'id'", Match::exact},
        {"sequence document", "- a\n- b\n", "Node 'id': Missing node 'id'", Match::exact},
        {"unknown key and no id", "Title: T\n", "Node 'id': Missing node 'id'", Match::exact},
        {"null title", "id: 7c8b878b-ad1c-4a97-a6ef-e86311226097\ntitle:\napplication: \"\"\n",
         "Node 'title': Missing node 'title'", Match::exact},
        {"unknown key", withHead("Title: T\n"),
         std::string("Node 'Title': Unexpected node, valid tags are: ") + allKeys, Match::exact},
        {"nil id", "id: \"" + nilId + "\"\ntitle: T\napplication: \"\"\n",
         "Node 'id': Invalid UUID: " + nilId, Match::exact},
        {"unreadable id", "id: 7c8b878b-ad1c\ntitle: T\napplication: \"\"\n",
         "Node 'id': Invalid UUID: 7c8b878b-ad1c", Match::exact},
        {"selection without id",
         withHead("measurements: [ { label: L, type: distance, select: [ { label: x } ] } ]"),
         "Node 'measurements': Node 'select': Node 'id': Missing node 'id'", Match::exact},
        {"measurement label null", withHead("measurements: [ { label: ~, type: distance } ]"),
         "Node 'measurements': Node 'label': Missing node 'label'", Match::exact},
        {"measurement key", withHead("measurements: [ { label: L, type: distance, units: mm } ]"),
         "Node 'measurements': Node 'units': Unexpected node, valid tags are: 'tag', 'group', "
         "'label', 'type', 'select'",
         Match::exact},
        {"selection key",
         withHead("measurements: [ { label: L, type: time, select: [ { id: a, ratio: 1 } ] } ]"),
         "Node 'measurements': Node 'select': Node 'ratio': Unexpected node, valid tags are: "
         "'id', 'id2', 'label', 'calculator', 'double calc'",
         Match::exact},
        {"measurements as a word", withHead("measurements: many"),
         "Node 'measurements': Expected sequence (using '-')", Match::exact},
        {"select as a map", withHead("measurements: [ { label: L, type: time, select: {id: a} } ]"),
         "Node 'measurements': Node 'select': Expected sequence (using '-')", Match::exact},
        {"type heart rate", withHead("measurements: [ { label: L, type: heart rate } ]"),
         "Node 'measurements': Node 'type': Unrecognized Type: 'heart rate'; valid values are: ",
         Match::prefix},
        {"type in capitals", withHead("measurements: [ { label: L, type: Distance } ]"),
         "Node 'measurements': Node 'type': Unrecognized Type: 'Distance'; valid values are: ",
         Match::prefix},
        {"calculator heartRate",
         withHead("measurements: [ { label: L, type: time, select: [ { id: a, calculator: "
                  "heartRate } ] } ]"),
         "Node 'measurements': Node 'select': Node 'calculator': Unrecognized Calculator: "
         "'heartRate'; valid values are: ",
         Match::prefix},
        {"double calc",
         withHead("measurements: [ { label: L, type: time, select: [ { id: a, "
                  "double calc: ratio } ] } ]"),
         "Node 'measurements': Node 'select': Node 'double calc': Unrecognized DoubleCalculator: "
         "'ratio'; valid values are: ",
         Match::prefix},
        {"type in braces", withHead("measurements: [ { label: L, type: \"{kind}\" } ]"),
         "Node 'measurements': Node 'type': Equation '{kind}' cannot be added to a null list of "
         "equations.",
         Match::exact},
        {"unknown known field", withHead("patient: [ { type: text, text: X, tag: nickname } ]"),
         "Node 'patient': Node 'tag': Unrecognized KnownFields: 'nickname'; valid values are: ",
         Match::prefix},
        {"field type capital", withHead("indications: [ { type: Notes, text: X, tag: x } ]"),
         "Node 'indications': Node 'type': Unrecognized FieldType: 'Notes'; valid values are: ",
         Match::prefix},
        {"field type in braces", withHead("impressions: [ { type: \"{t}\", text: X, tag: x } ]"),
         "Node 'impressions': Node 'type': Equation '{t}' cannot be added to a null list of "
         "equations.",
         Match::exact},
        {"missing text beside unknown key",
         withHead("indications: [ { type: notes, tag: x, visible_when: {tag: a, is: b} } ]"),
         "Node 'indications': Node 'text': Missing node 'text'", Match::exact},
        {"field key",
         withHead("indications: [ { type: notes, text: X, tag: x, visible_when: 1 } ]"),
         "Node 'indications': Node 'visible_when': Unexpected node, valid tags are: 'type', "
         "'text', 'tag', 'group', 'visible when', 'choices'",
         Match::exact},
        {"patient field key",
         withHead("patient: [ { type: text, text: X, tag: gender, group: g } ]"),
         "Node 'patient': Node 'group': Unexpected node, valid tags are: 'type', 'text', 'tag', "
         "'choices'",
         Match::exact},
        {"visible when without is",
         withHead("indications: [ { type: notes, text: X, tag: x, visible when: {tag: a} } ]"),
         "Node 'indications': Node 'visible when': Node 'is': Missing node 'is'", Match::exact},
        {"choices as a map",
         withHead("patient: [ { type: choice, text: X, tag: gender, choices: {tag: a} } ]"),
         "Node 'patient': Node 'choices': Expected sequence (using '-')", Match::exact},
        {"choice without text",
         withHead("indications: [ { type: choice, text: X, tag: x, choices: [ {tag: a} ] } ]"),
         "Node 'indications': Node 'choices': Node 'text': Missing node 'text'", Match::exact},
        {"step type", withHead("steps: [ { type: review, tag: x } ]"),
         "Node 'steps': Node 'type': Unrecognized StepType: 'review'; valid values are: ",
         Match::prefix},
        {"step without tag", withHead("steps: [ { type: question } ]"),
         "Node 'steps': Node 'tag': Missing node 'tag'", Match::exact},
        {"step type in braces", withHead("steps: [ { type: \"{s}\", tag: x } ]"),
         "Node 'steps': Node 'type': Equation '{s}' cannot be added to a null list of equations.",
         Match::exact},
        {"group without short text",
         withHead("groups: [ { text: a, short text: ~, icon: i, tag: t } ]"),
         "Node 'groups': Node 'short text': Missing node 'short text'", Match::exact},
        {"group without text and tag", withHead("groups: [ { short text: s, icon: i } ]"),
         "Node 'groups': Node 'text': Missing node 'text'", Match::exact},
        {"group key", withHead("groups: [ { text: a, short text: s, icon: i, tag: t, label: l } ]"),
         "Node 'groups': Node 'label': Unexpected node, valid tags are: 'text', 'short text', "
         "'icon', 'tag', 'placement', 'cascade'",
         Match::exact},
        {"groups as a map", withHead("groups: { text: a }"),
         "Node 'groups': Expected sequence (using '-')", Match::exact},
        {"cascade in braces",
         withHead("groups: [ { text: a, short text: s, icon: i, tag: t, cascade: \"{c}\" } ]"),
         "Node 'groups': Node 'cascade': Equation '{c}' cannot be added to a null list of "
         "equations.",
         Match::exact},
        {"placement key", withHead("placements: [ { tag: a, name: b } ]"),
         "Node 'placements': Node 'name': Unexpected node, valid tags are: 'tag'", Match::exact},
        {"questions as a word", withHead("questions: ask"),
         "Node 'questions': Expected sequence (using '-')", Match::exact},
        {"pictogram without marker flag", withHead("pictograms: [ { filename: a } ]"),
         "Node 'pictograms': Node 'allowUserMarker': Missing node 'allowUserMarker'", Match::exact},
        {"pictogram key",
         withHead("pictograms: [ { filename: a, allowUserMarker: true, label: l } ]"),
         "Node 'pictograms': Node 'label': Unexpected node, valid tags are: 'filename', "
         "'allowUserMarker'",
         Match::exact},
        {"uses as a map", withHead("combined pictograms: [ { id: c, uses: {id: a} } ]"),
         "Node 'combined pictograms': Node 'uses': Expected sequence (using '-')", Match::exact},
        {"reference without id",
         withHead("combined pictograms: [ { id: c, uses: [ {endX: 1} ] } ]"),
         "Node 'combined pictograms': Node 'uses': Node 'id': Missing node 'id'", Match::exact},
        {"coordinate in braces",
         withHead("combined pictograms: [ { id: c, uses: [ {id: a, startX: \"{enddepth}\"} ] } ]"),
         "Node 'combined pictograms': Node 'uses': Node 'startX': Equation '{enddepth}' cannot be "
         "added to a null list of equations.",
         Match::exact},
        {"authors as a word", withHead("authors: abdomen"),
         "Node 'authors': Expected sequence (using '-')", Match::exact},
        {"actOne in braces", withHead("actOne: \"{a}\""),
         "Node 'actOne': Equation '{a}' cannot be added to a null list of equations.",
         Match::exact},
        // The codec's conversion texts: only the key prefix and the quoted text are pinned.
        {"actOne yEs", withHead("actOne: yEs"), "Node 'actOne': ", Match::prefix},
        {"cascade maybe",
         withHead("groups: [ { text: a, short text: s, icon: i, tag: t, cascade: maybe } ]"),
         "Node 'groups': Node 'cascade': ", Match::prefix},
        {"coordinate word",
         withHead("combined pictograms: [ { id: c, uses: [ {id: a, endY: far} ] } ]"),
         "Node 'combined pictograms': Node 'uses': Node 'endY': ", Match::prefix},
        // The YAML library's own texts.
        {"scalar document", "just text", "operator[] call on a scalar", Match::contains},
        {"scalar record", withHead("groups: [ word ]"), "operator[] call on a scalar",
         Match::contains},
        {"syntax error", "id: [unclosed\n", "error at line", Match::contains},
    };
    for (const auto& c : cases) {
        // The workflow is discarded; what counts is the message of the exception that parsing
        // throws.
        const std::string error = errorOf([&] { parseWorkflow(c.text); });
        switch (c.match) {
        case Match::exact:
            EXPECT_EQ(error, c.error) << c.name;
            break;
        case Match::prefix:
            // If the message is shorter than the expected beginning, substr returns all of it and
            // the comparison fails in the ordinary way.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
            break;
        case Match::contains:
            // The library puts its own text around the fragment, so the position does not matter.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            break;
        }
    }
    // The table pins only the key prefix for conversion errors; this and the next check add that
    // the offending value appears in the message, so a reader of the error can find it.
    EXPECT_NE(errorOf([] { parseWorkflow(withHead("actOne: yEs")); }).find("yEs"),
              std::string::npos);
    EXPECT_NE(errorOf([] {
                  parseWorkflow(withHead(
                      "groups: [ { text: a, short text: s, icon: i, tag: t, cascade: maybe } ]"));
              }).find("maybe"),
              std::string::npos);
    // The scalar record's error carries only the prefixes of the keys above it.
    EXPECT_EQ(
        errorOf([] { parseWorkflow(withHead("groups: [ word ]")); }).rfind("Node 'groups': ", 0),
        0u);
}

TEST(WorkflowRead, equalityComparesEveryMember) {
    const Workflow a = parseWorkflow(test::prostate);
    Workflow b = a;
    EXPECT_EQ(a, b);
    // Swapping two choices changes nothing but their order, which shows that equality is sensitive
    // to order and reaches down into nested lists.
    std::swap(b.indications[0].choices[0], b.indications[0].choices[1]);
    EXPECT_NE(a, b);
    // Starts again from the original, so that the next inequality can come only from the one
    // change that follows.
    b = a;
    b.groups[0].placement = boost::none;
    EXPECT_NE(a, b);
    b = a;
    // A newly built condition with the same texts: the optional is compared by its content.
    b.indications[1].visibleWhen = VisibleWhen{"catheter", "yes"};
    EXPECT_EQ(a, b);
    // The smallest nested change, one text inside an optional inside a list element, must already
    // make the workflows differ.
    b.indications[1].visibleWhen->is = "no";
    EXPECT_NE(a, b);
}

} // namespace
} // namespace qov::workflow
