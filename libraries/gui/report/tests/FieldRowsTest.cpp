/*
 * Checks how form fields and stored values become review rows. Values are looked up under a key,
 * which for a field of a group instance has the form "group|index|tag", and conditions compare a
 * stored text with a wanted one. The tests cover which key a condition reads, how choices are
 * marked as selected, which store each field type reads, and the errors and fixed titles.
 */
#include "gui/report/FieldRows.h"

#include "Fixtures.h"
#include "Printers.h"
#include "core/testsupport/ErrorOf.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace qov::report {
namespace {

using test::field;
using workflow::FieldType;

// Reduces the options to their flags, in option order, so a test can compare the selection as one
// list.
std::vector<bool> selection(const ReviewField& row) {
    std::vector<bool> selected;
    for (const FieldOption& option : row.options) {
        selected.push_back(option.selected);
    }
    return selected;
}

TEST(FieldRows, ConditionIsReadUnderTheBareTag) {
    const workflow::VisibleWhen when{"catheter", "yes"};
    struct Case {
        const char* key;
        const char* bare;    ///< stored under "catheter", or none
        const char* grouped; ///< stored under "prostate|0|catheter", or none
        bool met;
    };
    // The last two cases set the grouped key against the bare one: with "yes" bare and "no"
    // grouped the condition is met, and with "yes" only under the grouped key it is not. The
    // comparison is exact, so "Yes" does not meet "yes", and a missing value does not either.
    for (const Case& c :
         {Case{"catheter days", "yes", nullptr, true}, Case{"catheter days", "no", nullptr, false},
          Case{"catheter days", "Yes", nullptr, false},
          Case{"catheter days", nullptr, nullptr, false},
          Case{"prostate|0|catheter days", "yes", "no", true},
          Case{"prostate|0|catheter days", nullptr, "yes", false}}) {
        exam::FieldInfo values;
        values.texts[c.key] = "3";
        if (c.bare) {
            values.texts["catheter"] = c.bare;
        }
        if (c.grouped) {
            values.texts["prostate|0|catheter"] = c.grouped;
        }
        const ReviewField row =
            fieldRow(c.key, FieldType::notes, "Catheter days", when, {}, values);
        EXPECT_TRUE(row.conditional) << c.key;
        EXPECT_EQ(row.conditionMet, c.met) << c.key << " " << (c.bare ? c.bare : "-");
        // The row keeps its stored value whether or not the condition is met; hiding it is left to
        // the reader of conditionMet.
        EXPECT_EQ(row.value, QString("3"));
        EXPECT_FALSE(row.computed);
        EXPECT_FALSE(row.readOnly);
    }
}

TEST(FieldRows, AConditionReadsTheInstanceKeyOnlyForAFieldOfTheInstancesGroup) {
    const std::vector<workflow::Field> form{field(FieldType::choice, "catheter"),
                                            field(FieldType::choice, "shape", QString("lesion")),
                                            field(FieldType::text, "margin", QString("lesion"),
                                                  workflow::VisibleWhen{"shape", "irregular"}),
                                            field(FieldType::text, "volume", QString("ovary"))};
    struct Case {
        const char* tag;
        boost::optional<exam::GroupRef> instance;
        const char* key;
    };
    // The instance key is used only when the tag's field belongs to the instance's group. "volume"
    // is a field of "ovary", so within a "lesion" instance it stays bare, and so does the
    // ungrouped "catheter".
    for (const Case& c : {Case{"shape", exam::GroupRef{"lesion", 1}, "lesion|1|shape"},
                          Case{"catheter", exam::GroupRef{"lesion", 1}, "catheter"},
                          Case{"volume", exam::GroupRef{"lesion", 0}, "volume"},
                          Case{"shape", exam::GroupRef{"ovary", 0}, "shape"},
                          Case{"shape", boost::none, "shape"}}) {
        EXPECT_EQ(conditionKey(c.tag, c.instance, form), c.key) << c.tag;
    }

    // The row of a grouped field: its value and its condition both under the instance's key.
    exam::FieldInfo values;
    // The bare and the instance value disagree, so the result shows which one was read: "round"
    // under the instance key leaves the condition unmet. The values are then swapped round to
    // prove the opposite case.
    values.texts["shape"] = "irregular";
    values.texts["lesion|1|shape"] = "round";
    values.texts["lesion|1|margin"] = "smooth";
    ReviewField margin = fieldRow(form[2], exam::GroupRef{"lesion", 1}, form, values);
    EXPECT_EQ(margin.value, QString("smooth"));
    EXPECT_TRUE(margin.conditional);
    EXPECT_FALSE(margin.conditionMet);
    values.texts["lesion|1|shape"] = "irregular";
    values.texts.erase("shape");
    margin = fieldRow(form[2], exam::GroupRef{"lesion", 1}, form, values);
    EXPECT_TRUE(margin.conditionMet);
    // Outside a group the same field reads the bare tags.
    margin = fieldRow(form[2], boost::none, form, values);
    // The text was stored under "lesion|1|margin" alone, so the bare "margin" finds nothing.
    EXPECT_FALSE(margin.value);
    EXPECT_FALSE(margin.conditionMet);
}

TEST(FieldRows, ChoiceAndOptionRowsSelectFromStoredValues) {
    exam::FieldInfo values;
    values.texts["gender"] = "male";
    values.texts["side"] = "middle"; // matches no choice
    // A multiple choice is stored as one flag per option under "tag|option value". A flag set to
    // false and an absent one, as for "other", both read as not selected.
    values.flags["diagnosis|elevated psa"] = true;
    values.flags["diagnosis|abnormal exam"] = false;
    const std::vector<workflow::Choice> genders{
        {"female", "Female"}, {"male", "Male"}, {"other", "Other"}};
    const ReviewField gender =
        fieldRow("gender", FieldType::choice, "Gender", boost::none, genders, values);
    EXPECT_EQ(gender.kind, ReviewField::SingleChoice);
    // A choice row carries its answer in the options' selected flags, so its value stays empty
    // even though a text is stored.
    EXPECT_FALSE(gender.value);
    ASSERT_EQ(gender.options.size(), 3u);
    EXPECT_EQ(gender.options[1].text, "Male");
    // The stored text is matched with the choice's value, "male", not with the shown text "Male".
    EXPECT_EQ(selection(gender), (std::vector<bool>{false, true, false}));

    EXPECT_EQ(selection(fieldRow("side", FieldType::choice, "Side", boost::none, genders, values)),
              (std::vector<bool>{false, false, false}));

    const std::vector<workflow::Choice> findings{
        {"elevated psa", "Elevated PSA"}, {"abnormal exam", "Abnormal exam"}, {"other", "Other"}};
    const ReviewField diagnosis =
        fieldRow("diagnosis", FieldType::option, "Diagnosis", boost::none, findings, values);
    EXPECT_EQ(diagnosis.kind, ReviewField::MultipleChoice);
    EXPECT_FALSE(diagnosis.value);
    EXPECT_EQ(selection(diagnosis), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(diagnosis.conditional);
}

TEST(FieldRows, TextAndDateRows) {
    exam::FieldInfo values;
    values.texts["notes"] = "Seen twice";
    values.dates["exam date"] = QDate(2024, 3, 5);
    values.texts["exam date"] = "not a date"; // a date row reads the dates only

    const ReviewField notes = fieldRow("notes", FieldType::notes, "Notes", boost::none, {}, values);
    EXPECT_EQ(notes.value, QString("Seen twice"));
    EXPECT_TRUE(notes.options.empty());
    EXPECT_FALSE(fieldRow("other", FieldType::text, "Other", boost::none, {}, values).value);

    const ReviewField date =
        fieldRow("exam date", FieldType::date, "Exam date", boost::none, {}, values);
    EXPECT_EQ(date.kind, ReviewField::Text);
    // The row follows the system locale's short date format. The fixed text checked next therefore
    // needs a locale that writes 5 March 2024 as "3/5/24".
    EXPECT_EQ(date.value, QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
    EXPECT_EQ(date.value, QString("3/5/24"));
    EXPECT_FALSE(fieldRow("none", FieldType::date, "None", boost::none, {}, values).value);
}

TEST(FieldRows, UnknownTypeNamesTheKey) {
    EXPECT_EQ(qov::test::errorOf([] {
                  // The cast makes a field type outside the handled ones, and the message must
                  // carry the key so the faulty field can be found.
                  fieldRow("lesion|0|shape", static_cast<FieldType>(7), "Shape", boost::none, {},
                           {});
              }),
              "Unknown field type 7 at lesion|0|shape");
}

// The value is found under "patient id", the key that belongs to the known field, and not under
// the shown title "Patient ID".
TEST(FieldRows, PatientFieldIsKeyedByItsKnownName) {
    exam::FieldInfo values;
    values.texts["patient id"] = "P-17";
    workflow::PatientField patientId{
        FieldType::text, "Patient ID", exam::KnownFields::patientId, {}};
    const ReviewField row = patientFieldRow(patientId, values);
    EXPECT_EQ(row.title, "Patient ID");
    EXPECT_EQ(row.value, QString("P-17"));
    EXPECT_FALSE(row.conditional);
}

TEST(FieldRows, Titles) {
    EXPECT_EQ(indicationsTitle(), "Indications");
    EXPECT_EQ(findingsTitle(), "Findings");
    EXPECT_EQ(demographicsTitle(), "Patient Demographics");
    // No date gives no text at all, rather than an empty string.
    EXPECT_FALSE(shortDateText(boost::none));
}

} // namespace
} // namespace qov::report
