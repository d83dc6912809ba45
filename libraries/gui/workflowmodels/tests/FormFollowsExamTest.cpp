// A form shows the rows that the answers of the exam it is given call for: another exam sets
// them from its own answers and clears nothing, the same exam updated changes nothing.

#include "gui/workflowmodels/entry/FieldModel.h"

#include "FormFixtures.h"
#include "core/testsupport/ModelLog.h"
#include "gui/workflow/tests/Printers.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qov {
namespace {

using exam::FieldCategory;

using test::shownRow;

/// An exam of that id whose patient answers are the given texts and dates.
ExamPtr datedExam(const QUuid& id, std::map<std::string, QString> texts,
                  std::map<std::string, QDate> dates = {}) {
    auto exam = test::examWithSession("obstetrics");
    exam->id = id;
    exam->patient.texts = std::move(texts);
    exam->patient.dates = std::move(dates);
    return exam;
}

TEST(FormFollowsExam, AnotherExamSetsTheHiddenRowsFromItsOwnAnswers) {
    FieldModel form(FieldCategory::patient, boost::none);
    const auto checks = test::checkModel(&form);
    form.setWorkflow(test::formsWorkflowPtr());
    test::FormLog log(&form);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    const QString lmpRow = "change 4..4 [258]";
    const QString eddRow = "change 5..5 [258]";
    struct Step {
        const char* what;
        ExamPtr exam;
        QStringList events; ///< only the rows whose visibility changed; never an update
        bool lmp;
        bool edd;
    };
    const Step steps[] = {
        {"the first exam chose EDD",
         datedExam(first, {{"date input type", "edd"}}),
         {eddRow},
         false,
         true},
        {"the same exam with other answers",
         datedExam(first, {{"date input type", "lmp"}}),
         {},
         false,
         true},
        {"the next exam chose nothing", datedExam(second, {}), {eddRow}, false, false},
        {"an exam dated by LMP",
         datedExam(third, {{"date input type", "lmp"}}, {{"lmp", QDate(2026, 5, 1)}}),
         {lmpRow},
         true,
         false},
        {"no exam", nullptr, {}, true, false},
        {"the first exam again after none",
         datedExam(first, {{"date input type", "edd"}}),
         {lmpRow, eddRow},
         false,
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        form.setExam(step.exam);
        EXPECT_EQ(log.take(), step.events);
        EXPECT_EQ(shownRow(form, "lmp"), step.lmp);
        EXPECT_EQ(shownRow(form, "edd"), step.edd);
    }
}

TEST(FormFollowsExam, AGroupInstanceReadsTheOtherExamUnderItsOwnKey) {
    FieldModel lesion(FieldCategory::impressions, exam::GroupRef{"lesion", 2});
    auto exam = test::examWithSession("general");
    exam->id = QUuid::createUuid();
    lesion.setExam(exam);
    lesion.setWorkflow(test::formsWorkflowPtr());
    ASSERT_FALSE(shownRow(lesion, "margin"));

    auto next = test::examWithSession("general");
    next->id = QUuid::createUuid();
    next->impressions.texts["shape"] = "round"; // not this instance's answer
    next->impressions.texts["lesion|2|shape"] = "round";
    next->impressions.texts["lesion|2|margin"] = "smooth";
    test::FormLog log(&lesion);
    lesion.setExam(next);
    EXPECT_EQ(log.take(), QStringList{"change 1..1 [258]"});
    EXPECT_TRUE(shownRow(lesion, "margin"));

    auto other = test::examWithSession("general");
    other->id = QUuid::createUuid();
    other->impressions.texts["lesion|1|shape"] = "round";
    other->impressions.texts["lesion|2|margin"] = "smooth"; // an answer the form leaves alone
    lesion.setExam(other);
    EXPECT_EQ(log.take(), QStringList{"change 1..1 [258]"});
    EXPECT_FALSE(shownRow(lesion, "margin"));
}

// Without an exam a form has no answers to clear: building it announces no update, which its
// owner would store in an exam the form has not been given yet.
TEST(FormFollowsExam, AFormBuiltWithoutAnExamClearsNothing) {
    for (const FieldCategory category : {FieldCategory::patient, FieldCategory::indications}) {
        SCOPED_TRACE(static_cast<int>(category));
        FieldModel form(category, boost::none);
        QSignalSpy updates(&form, &FieldModel::updateField);
        form.setWorkflow(test::formsWorkflowPtr());
        EXPECT_EQ(updates.count(), 0);
    }
    FieldModel form(FieldCategory::indications, boost::none);
    form.setWorkflow(test::formsWorkflowPtr());
    EXPECT_FALSE(shownRow(form, "catheter days"));
    EXPECT_FALSE(shownRow(form, "ghost"));
    EXPECT_TRUE(shownRow(form, "history"));
}

} // namespace
} // namespace qov
