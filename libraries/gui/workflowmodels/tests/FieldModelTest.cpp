/*
 * Drives FieldModel the way the owner of a form would and checks what comes out: rows, role
 * values, default dates and the order of its signals. A test hands the model a workflow
 * description and, where answers matter, an exam, then calls setField and compares the logged
 * events. setField announces changes and leaves storing them to the owner, so the exam given
 * earlier keeps its old answers until the test passes another one. A log is attached after the
 * setup calls whose events are of no interest.
 */
#include "gui/workflowmodels/entry/FieldModel.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include "FormFixtures.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/ModelLog.h"
#include "gui/report/FieldRows.h"
#include "gui/workflow/tests/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qov {
namespace {

using exam::FieldCategory;

// Stops at the first match, so a repeated tag yields its upper row; a tag without a row gives -1.
int fieldRowOf(const QAbstractItemModel& model, const QString& tag) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(mainTagRole).toString() == tag) {
            return row;
        }
    }
    return -1;
}

// An absent tag leads to row -1, for which a Qt list model hands out an invalid index without
// data, so the answer is false just as for a hidden row.
bool visible(const QAbstractItemModel& model, const QString& tag) {
    return model.index(fieldRowOf(model, tag), 0).data(isVisibleRole).toBool();
}

// Reads one role from every row as text, so a single comparison covers count, order and values.
// Booleans come out as "true" or "false", and a role without data as an empty string.
QStringList fieldColumn(const QAbstractItemModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.index(row, 0).data(role).toString();
    }
    return values;
}

TEST(FieldModel, PatientRows) {
    FieldModel model(FieldCategory::patient, boost::none);
    const auto checks = test::checkModel(&model);
    EXPECT_EQ(model.rowCount(), 0);
    model.setWorkflow(test::formsWorkflowPtr());
    EXPECT_EQ(fieldColumn(model, mainTagRole),
              (QStringList{"patient id", "last name", "date of birth", "date input type", "lmp",
                           "edd", "operator id"}));
    // Being a text field is not enough for barcode support: "operator id" is one as well and has
    // none.
    EXPECT_EQ(fieldColumn(model, barcodeSupportRole),
              (QStringList{"true", "true", "false", "false", "false", "false", "false"}));
    EXPECT_EQ(fieldColumn(model, barcodeShowAlwaysRole),
              (QStringList{"true", "false", "false", "false", "false", "false", "false"}));
    // Read against the description, text fields report 2, dates 4 and the choice 0.
    EXPECT_EQ(fieldColumn(model, fieldTypeRole), (QStringList{"2", "2", "4", "0", "4", "4", "2"}));
    const QModelIndex dating = model.index(3, 0);
    EXPECT_EQ(dating.data(choicesRole).toStringList(), (QStringList{"LMP", "EDD"}));
    EXPECT_EQ(dating.data(choiceTagsRole).toStringList(), (QStringList{"lmp", "edd"}));
    EXPECT_EQ(dating.data(displayTextRole).toString(), "Dating");
    EXPECT_FALSE(dating.data(isMandatoryRole).toBool());
    EXPECT_FALSE(dating.data(Qt::DisplayRole).isValid());
    EXPECT_EQ(model.roleNames().value(isMandatoryRole), "isMandatory");
    EXPECT_EQ(model.roleNames().value(fieldTypeRole), "fieldType");
    // Qt::UserRole is 256, so this is the first role after it; the 258 in the change events below
    // is isVisibleRole.
    EXPECT_EQ(fieldTypeRole, 257);

    // Without an exam both dates were hidden by the empty date input type.
    EXPECT_FALSE(visible(model, "lmp"));
    EXPECT_FALSE(visible(model, "edd"));

    // No patient field of the description belongs to the "lesion" group, and ungrouped fields are
    // not lent to an instance, so no row is left.
    FieldModel grouped(FieldCategory::patient, exam::GroupRef{"lesion", 0});
    grouped.setWorkflow(test::formsWorkflowPtr());
    EXPECT_EQ(grouped.rowCount(), 0);
}

TEST(FieldModel, SwitchingFromEddToLmpConvertsShowsAndClears) {
    auto exam = test::examWithSession("obstetrics");
    exam->patient.dates["edd"] = QDate(2025, 3, 1);
    exam->patient.texts["date input type"] = "edd";
    FieldModel model(FieldCategory::patient, boost::none);
    const auto checks = test::checkModel(&model);
    model.setExam(exam);
    test::FormLog log(&model);
    model.setWorkflow(test::formsWorkflowPtr());
    // Building under the stored answer "edd" hides row 4, and hiding announces a cleared value
    // even though the exam holds no LMP. Row 5 is visible from the start and causes no event.
    EXPECT_EQ(log.take(), (QStringList{"reset", "update lmp null date", "change 4..4 [258]"}));
    EXPECT_FALSE(visible(model, "lmp"));
    EXPECT_TRUE(visible(model, "edd"));

    // The new date is derived before the old one is cleared: 2025-03-01 minus 280 days gives
    // 2024-05-25. The choice itself is announced last, so an owner that stores updates as they
    // come has the dependent dates settled first.
    model.setField("date input type", "lmp");
    EXPECT_EQ(log.take(),
              (QStringList{"update lmp 2024-05-25", "change 4..4 [258]", "update edd null date",
                           "change 5..5 [258]", "update date input type \"lmp\""}));
    EXPECT_TRUE(visible(model, "lmp"));
    EXPECT_FALSE(visible(model, "edd"));

    // The owner stores the values; choosing LMP again finds no EDD to convert and both rows
    // as they should be.
    auto stored = std::make_shared<exam::Exam>(*exam);
    stored->patient.dates = {{"lmp", QDate(2024, 5, 25)}};
    stored->patient.texts["date input type"] = "lmp";
    model.setExam(stored);
    model.setField("date input type", "lmp");
    EXPECT_EQ(log.take(), QStringList{"update date input type \"lmp\""});
}

TEST(FieldModel, LmpToEddAndOtherDatingChoices) {
    auto exam = test::examWithSession("obstetrics");
    exam->patient.dates["lmp"] = QDate(2024, 1, 1);
    exam->patient.texts["date input type"] = "lmp";
    FieldModel model(FieldCategory::patient, boost::none);
    model.setExam(exam);
    model.setWorkflow(test::formsWorkflowPtr());
    test::FormLog log(&model);
    // The conversion runs the other way: 2024-01-01 plus 280 days is 2024-10-07. Rows are settled
    // from top to bottom, so row 4 is hidden before row 5 is shown, whereas a switch to LMP shows
    // row 4 before it hides row 5.
    model.setField("date input type", "edd");
    EXPECT_EQ(log.take(),
              (QStringList{"update edd 2024-10-07", "update lmp null date", "change 4..4 [258]",
                           "change 5..5 [258]", "update date input type \"edd\""}));

    // Neither lmp nor edd: nothing converted, both hidden (only EDD was visible).
    model.setField("date input type", "ultrasound");
    EXPECT_EQ(log.take(), (QStringList{"update edd null date", "change 5..5 [258]",
                                       "update date input type \"ultrasound\""}));
    EXPECT_FALSE(visible(model, "lmp"));
    EXPECT_FALSE(visible(model, "edd"));
}

TEST(FieldModel, ConditionsOfAReportPage) {
    auto exam = test::examWithSession("general");
    exam->indications.texts["catheter"] = "yes";
    FieldModel model(FieldCategory::indications, boost::none);
    const auto checks = test::checkModel(&model);
    model.setExam(exam);
    test::FormLog log(&model);
    model.setWorkflow(test::formsWorkflowPtr());
    // The rule of "ghost" hides it (its controlling field has no value); "catheter days"
    // is shown already, so nothing is announced for it.
    EXPECT_EQ(log.take(), (QStringList{"reset", "update ghost \"\"", "change 2..2 [258]"}));
    EXPECT_EQ(fieldColumn(model, mainTagRole),
              (QStringList{"catheter", "catheter days", "ghost", "history"}));
    EXPECT_EQ(fieldColumn(model, barcodeSupportRole),
              (QStringList{"false", "false", "false", "false"}));

    // Hiding row 1 clears its value first, then reports the row, then the answer that caused it.
    model.setField("catheter", "no");
    EXPECT_EQ(log.take(), (QStringList{"update catheter days \"\"", "change 1..1 [258]",
                                       "update catheter \"no\""}));
    // The exam in the model still says "yes", yet the repeated "no" gives no row event: what
    // counts is the row's present visibility, not the stored answer.
    model.setField("catheter", "no");
    EXPECT_EQ(log.take(), QStringList{"update catheter \"no\""});
    // Showing a row brings no update for its field, so a value cleared on hiding is not restored.
    model.setField("catheter", "yes");
    EXPECT_EQ(log.take(), (QStringList{"change 1..1 [258]", "update catheter \"yes\""}));
}

TEST(FieldModel, AFieldHiddenByOneDescriptionShowsUnderOneWithoutItsCondition) {
    FieldModel model(FieldCategory::indications, boost::none);
    const auto checks = test::checkModel(&model);
    model.setExam(test::examWithSession("general"));
    model.setWorkflow(test::formsWorkflowPtr());
    ASSERT_FALSE(visible(model, "ghost"));

    // Visibility has to be worked out anew for a changed description: a flag carried over by tag
    // would keep "ghost" hidden with no condition left to show it. The shared description is
    // const, hence the copy.
    auto unconditional = std::make_shared<workflow::Workflow>(*test::formsWorkflowPtr());
    for (workflow::Field& field : unconditional->indications) {
        field.visibleWhen = boost::none;
    }
    model.setWorkflow(unconditional);
    EXPECT_EQ(fieldColumn(model, isVisibleRole), (QStringList{"true", "true", "true", "true"}));
}

TEST(FieldModel, GroupInstanceRowsAndKeys) {
    auto exam = test::examWithSession("general");
    // An instance's answers are stored under group tag, instance index and field tag joined by
    // bars, a general field's under the bare tag. The two "shape" entries differ, so a read under
    // the wrong key shows up.
    exam->impressions.texts["lesion|2|shape"] = "round";
    exam->impressions.texts["shape"] = "plain";
    exam->impressions.flags["lesion|2|seen"] = true;
    exam->impressions.dates["lesion|2|found"] = QDate(2024, 2, 3);
    const test::PinnedToday today(QDate(2024, 6, 1));

    FieldModel lesion(FieldCategory::impressions, exam::GroupRef{"lesion", 2});
    lesion.setExam(exam);
    lesion.setWorkflow(test::formsWorkflowPtr());
    EXPECT_EQ(fieldColumn(lesion, mainTagRole), (QStringList{"shape", "margin"}));
    EXPECT_TRUE(visible(lesion, "margin")); // its condition reads lesion|2|shape, not shape
    EXPECT_EQ(lesion.getFieldString("shape"), "round");
    // "seen" and "found" are not fields of the description; the getters work from the tag they are
    // given and need no row for it.
    EXPECT_TRUE(lesion.getFieldBool("seen"));
    EXPECT_EQ(lesion.getFieldDate("found"), QDate(2024, 2, 3).startOfDay());
    EXPECT_EQ(lesion.getDefaultDate("shape"), QDate(2024, 6, 1).startOfDay());

    test::FormLog log(&lesion);
    // Callers pass the bare tag; the signal carries the instance's full key, so the owner can
    // store the value under the key it receives.
    lesion.setField("margin", "smooth");
    EXPECT_EQ(log.take(), QStringList{"update lesion|2|margin \"smooth\""});

    FieldModel general(FieldCategory::impressions, boost::none);
    general.setExam(exam);
    general.setWorkflow(test::formsWorkflowPtr());
    // Without a group the same description yields the ungrouped field alone. The flag and the date
    // exist under "lesion|2|" keys, so the bare tags below find neither.
    EXPECT_EQ(fieldColumn(general, mainTagRole), QStringList{"summary"});
    EXPECT_EQ(general.getFieldString("shape"), "plain");
    EXPECT_FALSE(general.getFieldBool("seen"));
    EXPECT_FALSE(general.getFieldDate("found").isValid());

    // A new group keeps the exam and rebuilds.
    lesion.setGroup(exam::GroupRef{"ovary", 0}, test::formsWorkflowPtr());
    EXPECT_EQ(fieldColumn(lesion, mainTagRole), QStringList{"volume"});
    // The key is now looked up for ovary instance 0, where the exam has no answer, so neither
    // "round" nor "plain" may come through.
    EXPECT_EQ(lesion.getFieldString("shape"), "");
}

// A condition on a field of the instance's own group reads the instance's answer, in the form
// and in the report alike, and an answer to that field applies the rules at once.
TEST(FieldModel, AGroupedConditionIsReadUnderOneKeyByTheFormAndTheReport) {
    // This pointer must stay in scope: the iterator below points into its description, and each
    // call of formsWorkflowPtr parses a separate one.
    const workflow::WorkflowPtr forms = test::formsWorkflowPtr();
    const auto margin = std::find_if(forms->impressions.begin(), forms->impressions.end(),
                                     [](const workflow::Field& f) { return f.tag == "margin"; });
    ASSERT_NE(margin, forms->impressions.end());
    const exam::GroupRef instance{"lesion", 2};
    struct Case {
        const char* bare;    ///< stored under "shape", or none
        const char* grouped; ///< stored under "lesion|2|shape", or none
        bool shown;
    };
    // The condition of "margin" asks for "round". Bare "plain" with grouped "round" shows the row
    // and the swapped pair hides it, while the first case proves that a missing grouped answer
    // does not fall back to the bare one.
    for (const Case& c : {Case{"round", nullptr, false}, Case{nullptr, "round", true},
                          Case{"plain", "round", true}, Case{"round", "plain", false}}) {
        SCOPED_TRACE(std::string(c.bare ? c.bare : "-") + " " + (c.grouped ? c.grouped : "-"));
        auto exam = test::examWithSession("general");
        if (c.bare) {
            exam->impressions.texts["shape"] = c.bare;
        }
        if (c.grouped) {
            exam->impressions.texts["lesion|2|shape"] = c.grouped;
        }
        FieldModel lesion(FieldCategory::impressions, instance);
        lesion.setExam(exam);
        lesion.setWorkflow(forms);
        EXPECT_EQ(visible(lesion, "margin"), c.shown);
        // The report judges the same description and answers without the model, so a difference in
        // how either side builds the key fails here.
        EXPECT_EQ(
            report::fieldRow(*margin, instance, forms->impressions, exam->impressions).conditionMet,
            c.shown);

        // The instance's own shape decides at once: hiding clears the instance's margin first.
        test::FormLog log(&lesion);
        // Sets the opposite of the present state, so each case crosses the condition once, in one
        // direction or the other.
        lesion.setField("shape", c.shown ? "plain" : "round");
        const QStringList expected =
            c.shown ? QStringList{"update lesion|2|margin \"\"", "change 1..1 [258]",
                                  "update lesion|2|shape \"plain\""}
                    : QStringList{"change 1..1 [258]", "update lesion|2|shape \"round\""};
        EXPECT_EQ(log.take(), expected);
        EXPECT_EQ(visible(lesion, "margin"), !c.shown);
    }
}

TEST(FieldModel, DefaultDates) {
    const QDate now(2024, 6, 1);
    const test::PinnedToday today(now);
    struct Case {
        FieldCategory category;
        const char* application; ///< nullptr: no exam; "": an exam without session
        const char* id;
        QDate expected;
    };
    // The early application assumes 84 days since the LMP, which leaves 280 - 84 = 196 days to the
    // EDD; otherwise it is 168 days and 280 - 168 = 112. The capital letter in "obstetrics Early"
    // selects the second pair, so the match is case-sensitive. A date of birth starts 30 years
    // back, at 1994-06-01. The "study date", and the tags tried outside the patient category, give
    // today.
    for (const Case& c : {Case{FieldCategory::patient, "obstetrics early", "edd", now.addDays(196)},
                          Case{FieldCategory::patient, "obstetrics early", "lmp", now.addDays(-84)},
                          Case{FieldCategory::patient, "obstetrics Early", "edd", now.addDays(112)},
                          Case{FieldCategory::patient, "obstetrics", "lmp", now.addDays(-168)},
                          Case{FieldCategory::patient, nullptr, "edd", now.addDays(112)},
                          Case{FieldCategory::patient, "", "edd", now.addDays(112)},
                          Case{FieldCategory::patient, nullptr, "date of birth", QDate(1994, 6, 1)},
                          Case{FieldCategory::patient, nullptr, "study date", now},
                          Case{FieldCategory::indications, "obstetrics early", "edd", now},
                          Case{FieldCategory::impressions, nullptr, "date of birth", now}}) {
        // The model gets no workflow here: default dates depend on category, tag and exam, not on
        // rows.
        FieldModel model(c.category, boost::none);
        if (c.application) {
            auto exam = std::make_shared<exam::Exam>();
            if (*c.application) {
                exam = test::examWithSession(c.application);
            }
            model.setExam(exam);
        }
        EXPECT_EQ(model.getDefaultDate(c.id), c.expected.startOfDay())
            << c.id << " " << (c.application ? c.application : "no exam");
    }
}

TEST(FieldModel, NeutralValuesWithoutAnExamAndUnknownCategories) {
    // Without an exam the getters return an empty string, an invalid date and false instead of
    // failing.
    FieldModel model(FieldCategory::indications, boost::none);
    EXPECT_EQ(model.getFieldString("catheter"), "");
    EXPECT_FALSE(model.getFieldDate("catheter").isValid());
    EXPECT_FALSE(model.getFieldBool("catheter"));

    // For this category reads stay neutral even with an exam present, while loading a description
    // is an error whose text carries the number.
    FieldModel odd(static_cast<FieldCategory>(5), boost::none);
    odd.setExam(test::examWithSession("general"));
    EXPECT_EQ(odd.getFieldString("catheter"), "");
    EXPECT_EQ(qov::test::errorOf([&] { odd.setWorkflow(test::formsWorkflowPtr()); }),
              "Unable to load fields for category 5");
}

TEST(FieldModel, AnEqualDescriptionChangesNothing) {
    FieldModel model(FieldCategory::indications, boost::none);
    const auto checks = test::checkModel(&model);
    model.setWorkflow(test::formsWorkflowPtr());
    test::FormLog log(&model);
    // This is a separately parsed object with equal content, so descriptions must be compared by
    // value; comparing pointers would reset the model and make its views rebuild.
    model.setWorkflow(test::formsWorkflowPtr());
    model.setGroup(boost::none, test::formsWorkflowPtr());
    EXPECT_TRUE(log.take().isEmpty());

    auto changed = std::make_shared<workflow::Workflow>(*test::formsWorkflowPtr());
    // One differing label makes the description unequal. It belongs to the last of four rows,
    // hence index 3 below.
    changed->indications.back().text = "Medical history";
    model.setWorkflow(changed);
    // On an empty list value(0) yields an empty string instead of asserting; events after the
    // reset are left unchecked.
    EXPECT_EQ(log.take().value(0), "reset");
    EXPECT_EQ(model.index(3, 0).data(displayTextRole).toString(), "Medical history");

    // A null description is accepted and empties the model.
    model.setWorkflow(nullptr);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace qov
