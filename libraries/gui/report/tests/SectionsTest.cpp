/*
 * Checks how workflow fields, exam groups, stored answers and averages turn into the sections of a
 * report. The tests build their inputs with the fixture helpers, call a section builder and
 * compare titles, column headers and row values. A stored answer is keyed by the field's title, or
 * for a field of a group by group, instance index and title, as in lesion|1|C. Results are reached
 * by position, so an ASSERT on a size stops a test before it would index past the end.
 */
#include "gui/report/Sections.h"

#include "Fixtures.h"
#include "Printers.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::report {
namespace {

using test::field;
using workflow::FieldType;

QStringList titles(const std::vector<ReviewField>& rows) {
    QStringList out;
    for (const ReviewField& row : rows) {
        out << row.title;
    }
    return out;
}

QStringList headers(const FieldSection& section) {
    QStringList out;
    for (const FieldColumn& column : section.columns) {
        out << column.header;
    }
    return out;
}

// Tag and group together decide whether a measurement gives its group a size row; the label
// repeats the tag, and no test here compares it.
workflow::Measurement sizeMeasurement(const char* tag, const char* group) {
    workflow::Measurement m;
    m.tag = QString(tag);
    m.group = QString(group);
    m.label = tag;
    return m;
}

// The choice field "catheter" gets no row of its own because "catheter days" names it in its
// VisibleWhen. Three rows come from four fields, and the dependent one moves up to index 1.
TEST(Sections, ControllingFieldsDisappearAndDependentsCarryTheCondition) {
    const std::vector<workflow::Field> fields{field(FieldType::notes, "notes"),
                                              field(FieldType::choice, "catheter", boost::none,
                                                    boost::none, {{"yes", "Yes"}, {"no", "No"}}),
                                              field(FieldType::notes, "catheter days", boost::none,
                                                    workflow::VisibleWhen{"catheter", "yes"}),
                                              field(FieldType::text, "recommendation")};
    exam::FieldInfo values;
    values.texts["catheter"] = "yes";
    const auto sections = indicationSections({}, {}, values, fields, {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, QString("Indications"));
    EXPECT_EQ(titles(sections[0].fields),
              (QStringList{"notes", "catheter days", "recommendation"}));
    // The stored answer "yes" equals the value that VisibleWhen asks for.
    EXPECT_TRUE(sections[0].fields[1].conditionMet);
    // Columns come from grouped fields, and none of the four has a group.
    EXPECT_TRUE(sections[0].columns.empty());
}

// A is loose and opens the first section, whose table takes B and C. D is loose again after a
// group, so it starts a second section, and E becomes the table of that one.
TEST(Sections, RunsSplitWhereLooseFieldsFollowAGroup) {
    const std::vector<workflow::Field> fields{
        field(FieldType::text, "A"),
        field(FieldType::text, "B", QString("lesion")),
        field(FieldType::text, "C", QString("lesion")),
        field(FieldType::text, "D"),
        field(FieldType::text, "E", QString("lesion")),
        field(FieldType::text, "F", QString("thyroid"))}; // no thyroid instance: left out
    // No field belongs to "ovary", so this instance gives no column although it stands between the
    // two lesions.
    const std::vector<exam::Group> groups{test::group("lesion", 0, "Lesion 1"),
                                          test::group("ovary", 0, "Ovary 1"),
                                          test::group("lesion", 1, "Lesion 2")};
    exam::FieldInfo values;
    // The prefixed key answers C for the second lesion only. The bare key "C" must not be used as
    // a fallback for the first one.
    values.texts["lesion|1|C"] = "round";
    values.texts["C"] = "not a group value";
    const auto sections = findingSections(groups, {}, values, fields, {});
    ASSERT_EQ(sections.size(), 2u);

    EXPECT_EQ(sections[0].title, QString("Findings"));
    EXPECT_EQ(titles(sections[0].fields), QStringList{"A"});
    EXPECT_EQ(headers(sections[0]), (QStringList{"Lesion 1", "Lesion 2"}));
    EXPECT_EQ(titles(sections[0].columns[0].fields), (QStringList{"B", "C"}));
    // The first lesion has no answer of its own, so the row is kept with no value, not with the
    // text stored under the bare key.
    EXPECT_FALSE(sections[0].columns[0].fields[1].value);
    EXPECT_EQ(sections[0].columns[1].fields[1].value, QString("round"));

    // Only the first section carries the title; a section that continues the same form has none.
    EXPECT_FALSE(sections[1].title);
    EXPECT_EQ(titles(sections[1].fields), QStringList{"D"});
    EXPECT_EQ(headers(sections[1]), (QStringList{"Lesion 1", "Lesion 2"}));
    EXPECT_EQ(titles(sections[1].columns[1].fields), QStringList{"E"});
}

// The size row is computed per instance from averages whose group reference matches both the
// group's name and its index.
TEST(Sections, SizeRowJoinsTheInstanceAverages) {
    const std::vector<workflow::Field> fields{field(FieldType::text, "shape", QString("prostate"))};
    const std::vector<exam::Group> groups{test::group("prostate", 0, "Prostate 1"),
                                          test::group("prostate", 1, "Prostate 2")};
    const exam::GroupRef first{"prostate", 0};
    // Height is listed before length, yet the expected text reads "4.1 cm x 3 cm", so the order of
    // the averages does not decide the order in the row. The width has no group, and the last
    // length points to index 2, for which there is no instance; neither may show up.
    const std::vector<exam::Average> averages{
        test::average("height", {QUuid::createUuid()}, 3.0, UnitType::cm, first),
        test::average("length", {QUuid::createUuid()}, 4.1, UnitType::cm, first),
        test::average("width", {QUuid::createUuid()}, 9.9, UnitType::cm), // no group
        test::average("length", {QUuid::createUuid()}, 7.0, UnitType::cm,
                      exam::GroupRef{"prostate", 2})};
    const std::vector<workflow::Measurement> sized{sizeMeasurement("length", "prostate"),
                                                   sizeMeasurement("height", "prostate")};

    const auto sections = findingSections(groups, averages, {}, fields, sized);
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].columns.size(), 2u);
    const ReviewField& size = sections[0].columns[0].fields[0];
    EXPECT_EQ(
        size,
        (ReviewField{
            "Size", ReviewField::Text, QString("4.1 cm x 3 cm"), {true, true}, {false, false}}));
    // The second prostate has no averages. Its size row still exists, with an empty text, so that
    // both columns keep the same rows in the same places.
    EXPECT_EQ(sections[0].columns[1].fields[0].value, QString(""));
    EXPECT_EQ(titles(sections[0].columns[0].fields), (QStringList{"Size", "shape"}));

    // Size tags of another group, or untagged measurements, give no size row.
    const std::vector<workflow::Measurement> unsized{sizeMeasurement("length", "lesion"),
                                                     sizeMeasurement("volume", "prostate")};
    // The averages are unchanged here, so their presence alone does not make a size row: "length"
    // now belongs to another group, and "volume" is not one of the size tags.
    const auto plain = findingSections(groups, averages, {}, fields, unsized);
    EXPECT_EQ(titles(plain[0].columns[0].fields), QStringList{"shape"});
}

// A condition is looked up where its controlling field lives. "shape" is a field of the lesion, so
// each lesion is tested against its own answer, while "catheter" is a general field with one
// answer for both lesions.
TEST(Sections, EachLesionReadsItsOwnShapeAndEveryLesionTheGeneralCatheter) {
    const std::vector<workflow::Field> fields{field(FieldType::choice, "catheter"),
                                              field(FieldType::choice, "shape", QString("lesion")),
                                              field(FieldType::text, "margin", QString("lesion"),
                                                    workflow::VisibleWhen{"shape", "irregular"}),
                                              field(FieldType::text, "drain", QString("lesion"),
                                                    workflow::VisibleWhen{"catheter", "yes"})};
    const std::vector<exam::Group> groups{test::group("lesion", 0, "Lesion 1"),
                                          test::group("lesion", 1, "Lesion 2")};
    exam::FieldInfo values;
    values.texts["shape"] = "irregular"; // no lesion's answer
    values.texts["lesion|0|shape"] = "round";
    values.texts["lesion|1|shape"] = "irregular";
    values.texts["lesion|0|catheter"] = "yes"; // the lesion has no catheter field
    // The first pass has only the misleading key lesion|0|catheter, so "drain" must stay unmet.
    // The second adds the general answer. The values are kept from pass to pass, so false has to
    // come before true.
    for (const bool catheter : {false, true}) {
        if (catheter) {
            values.texts["catheter"] = "yes";
        }
        const auto sections = findingSections(groups, {}, values, fields, {});
        ASSERT_EQ(sections.size(), 1u);
        ASSERT_EQ(sections[0].columns.size(), 2u);
        const auto& first = sections[0].columns[0].fields;
        const auto& second = sections[0].columns[1].fields;
        // Both choice fields control another one and are dropped, which leaves two rows per lesion
        // and no loose row.
        ASSERT_EQ(titles(first), (QStringList{"margin", "drain"}));
        // The first lesion answered "round" and the second "irregular", so "margin" applies to the
        // second alone.
        EXPECT_FALSE(first[0].conditionMet);
        EXPECT_TRUE(second[0].conditionMet);
        EXPECT_EQ(first[1].conditionMet, catheter);
        EXPECT_EQ(second[1].conditionMet, catheter);
    }
}

// A section without rows or columns must not be appended, even when a title is given. The cases
// are no fields at all, a grouped field without an instance, and a chain in which a controls b and
// b controls c, so that a and b are dropped and c has no instance to appear in.
TEST(Sections, NothingTakenAppendsNothing) {
    const std::vector<exam::Group> none;
    for (const auto& fields : std::vector<std::vector<workflow::Field>>{
             {},
             {field(FieldType::text, "shape", QString("lesion"))},
             {field(FieldType::choice, "a"),
              field(FieldType::choice, "b", boost::none, workflow::VisibleWhen{"a", "x"}),
              field(FieldType::choice, "c", QString("lesion"), workflow::VisibleWhen{"b", "y"})}}) {
        std::vector<FieldSection> sections;
        appendFieldSections(sections, "Title", none, {}, {}, fields, {});
        EXPECT_TRUE(sections.empty());
    }
}

// The valid field "a" comes first, yet no partial result is returned: the bad type of "b" raises
// an error that names the number and the field.
TEST(Sections, AFailingRowFailsTheWholeForm) {
    EXPECT_EQ(qov::test::errorOf([] {
                  indicationSections(
                      {}, {}, {},
                      {field(FieldType::text, "a"), field(static_cast<FieldType>(9), "b")}, {});
              }),
              "Unknown field type 9 at b");
}

TEST(Sections, PictogramRowsOpenTheFirstFindingSection) {
    exam::Capture capture;
    capture.pictograms.push_back({});
    capture.pictograms.back().name = "breast left";
    exam::Capture other;
    // Only "breast left" is in use. One used part is enough for a combined pictogram, so "both
    // breasts" and "breast" match while "abdomen" does not, and the matches keep the order of this
    // list.
    const std::vector<workflow::CombinedPictogram> combined{
        {"both breasts", {{"breast right"}, {"breast left"}}},
        {"abdomen", {{"liver"}}},
        {"breast", {{"breast left"}}}};
    const std::vector<workflow::Field> indications{field(FieldType::text, "history")};
    const std::vector<workflow::Field> impressions{field(FieldType::text, "summary"),
                                                   field(FieldType::text, "x", QString("lesion")),
                                                   field(FieldType::text, "after")};
    const std::vector<exam::Group> groups{test::group("lesion", 0, "Lesion 1")};

    const auto sections = indicationAndFindingSections(groups, {other, capture}, {}, {}, {},
                                                       indications, impressions, {}, combined);
    // One section comes from the indications and two from the impressions, because "after" is a
    // loose field that follows the lesion group.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(titles(sections[0].fields), QStringList{"history"});
    EXPECT_EQ(sections[1].title, QString("Findings"));
    ASSERT_EQ(sections[1].fields.size(), 3u);
    // Pictogram rows have no title; their value is the name of the combined pictogram, not that of
    // the part that was used.
    for (int k : {0, 1}) {
        EXPECT_EQ(sections[1].fields[k].kind, ReviewField::PictogramImage);
        EXPECT_TRUE(sections[1].fields[k].title.isEmpty());
    }
    EXPECT_EQ(sections[1].fields[0].value, QString("both breasts"));
    EXPECT_EQ(sections[1].fields[1].value, QString("breast"));
    // The form's own first row follows the two pictogram rows.
    EXPECT_EQ(sections[1].fields[2].title, "summary");

    // No finding section: no pictogram rows, even with pictograms in use.
    const auto noFindings =
        indicationAndFindingSections(groups, {capture}, {}, {}, {}, indications, {}, {}, combined);
    ASSERT_EQ(noFindings.size(), 1u);
    EXPECT_EQ(titles(noFindings[0].fields), QStringList{"history"});
}

// The stored key is "notes" in lower case while the row is titled "Notes". Without any findings
// the second section is still produced, with one row that has no value, unlike the field sections
// above, which vanish when they are empty.
TEST(Sections, NotesSections) {
    exam::FieldInfo indications;
    indications.texts["notes"] = "Pain";
    const auto sections = noteSections(indications, {});
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0],
              (FieldSection{
                  QString("Indications"),
                  {{"Notes", ReviewField::Text, QString("Pain"), {false, false}, {false, false}}},
                  {}}));
    EXPECT_EQ(sections[1].title, QString("Findings"));
    ASSERT_EQ(sections[1].fields.size(), 1u);
    EXPECT_FALSE(sections[1].fields[0].value);
}

} // namespace
} // namespace qov::report
