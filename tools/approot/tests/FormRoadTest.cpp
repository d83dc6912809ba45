// The patient form along the road: each exam shows the date rows that its own answers call
// for, and what the user typed survives loading another application mid-exam.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "gui/exammodels/CurrentExam.h"
#include "gui/workflow/Loader.h"
#include "gui/workflowmodels/entry/PatientModel.h"
#include "gui/workflowmodels/tests/FormFixtures.h"

#include <QDate>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qov::approot {
namespace {

/// An obstetric patient form for one of the sample applications.
workflow::WorkflowPtr obstetricWorkflow(const char* id, const char* application) {
    const std::string text = std::string("id: \"") + id + "\"\n" + "title: \"Dating " +
                             application + "\"\n" + "application: \"" + application + "\"\n" +
                             R"(patient:
  - { type: text, tag: "patient id", text: "Patient ID" }
  - type: choice
    tag: "date input type"
    text: "Dating"
    choices: [ { tag: "lmp", text: "LMP" }, { tag: "edd", text: "EDD" } ]
  - { type: date, tag: "lmp", text: "LMP" }
  - { type: date, tag: "edd", text: "EDD" }
)";
    return std::make_shared<const workflow::Workflow>(workflow::parseWorkflow(text.c_str()));
}

TEST(ExamRoad, ThePatientFormFollowsEachExam) {
    Road road;
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    Composition& app = road.composition();
    model::CurrentExam& exams = app.currentExam();
    PatientModel& form = app.patientForm();
    const workflow::WorkflowPtr dating =
        obstetricWorkflow("{6f1c2a7e-3d4b-4c59-9e80-1a2b3c4d5e6f}", "sample");
    const workflow::WorkflowPtr otherDating =
        obstetricWorkflow("{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}", "sampleLinear");
    // The user chooses an application, as the application list asks the loader.
    auto choose = [&](const workflow::WorkflowPtr& workflow) {
        app.loader().loadApplication(workflow, road.scanner().model(), road.scanner().serial());
    };
    auto patient = [&] { return exams.published()->patient; };

    // The first exam is dated by an EDD and finished.
    choose(dating);
    ASSERT_TRUE(exams.active());
    const QUuid first = exams.examID();
    form.setField("date input type", "edd");
    form.setField("edd", QDate(2027, 3, 1));
    ASSERT_EQ(patient().date("edd"), QDate(2027, 3, 1));
    EXPECT_TRUE(test::shownRow(form, "edd"));
    STAGE(road.finishExam());

    // The next exam of the same application has chosen nothing yet.
    choose(dating);
    ASSERT_TRUE(exams.active());
    ASSERT_NE(exams.examID(), first);
    const QUuid second = exams.examID();
    EXPECT_FALSE(test::shownRow(form, "lmp"));
    EXPECT_FALSE(test::shownRow(form, "edd"));

    // The user dates it by an EDD; another application mid-exam keeps the row and the date.
    form.setField("date input type", "edd");
    form.setField("edd", QDate(2027, 4, 2));
    EXPECT_TRUE(test::shownRow(form, "edd"));
    choose(otherDating);
    ASSERT_EQ(exams.examID(), second);
    EXPECT_TRUE(test::shownRow(form, "edd"));
    EXPECT_FALSE(test::shownRow(form, "lmp"));
    EXPECT_EQ(patient().date("edd"), QDate(2027, 4, 2));
    EXPECT_EQ(patient().text("date input type"), "edd");

    // An exam dated by its LMP shows that row with its date, and no EDD row.
    auto byLmp = std::make_shared<exam::Exam>();
    byLmp->id = QUuid::createUuid();
    byLmp->patient.texts["date input type"] = "lmp";
    byLmp->patient.dates["lmp"] = QDate(2026, 9, 14);
    exams.resumeExam(otherDating,
                     ProbeRef(road.scanner().model(), road.scanner().serial(), boost::none),
                     boost::none, byLmp, QString());
    ASSERT_EQ(exams.examID(), byLmp->id);
    EXPECT_TRUE(test::shownRow(form, "lmp"));
    EXPECT_FALSE(test::shownRow(form, "edd"));
    EXPECT_EQ(form.getFieldDate("lmp"), QDate(2026, 9, 14).startOfDay());
    EXPECT_EQ(patient().date("lmp"), QDate(2026, 9, 14));
}

} // namespace
} // namespace qov::approot
