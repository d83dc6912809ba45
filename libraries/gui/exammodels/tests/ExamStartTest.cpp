// When an exam began, after a same-day return to an application moved its session last.

#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/Naming.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <gtest/gtest.h>

namespace qov::model {
namespace {

class ExamStartTest : public test::ExamInProgressTest {};

// Abdomen at 00:10, OB at 00:25, then abdomen again the same day: the reopened abdomen
// session moves last, and the exam still began at 00:10.
TEST_F(ExamStartTest, AnExamBeganWithItsEarliestSessionWhateverTheirOrder) {
    const auto abdomen = test::workflowOf("abdomen");
    const auto obgyn = test::workflowOf("obgyn");
    const QDate today = QDate::currentDate();
    const auto session = [&](const workflow::WorkflowPtr& workflow, QTime start) {
        exam::Session s;
        s.id = QUuid::createUuid();
        s.application = workflow->application;
        s.workflowID = workflow->id;
        s.probeModel = "L7";
        s.probeSerial = "S1";
        s.start = QDateTime(today, start);
        s.end = s.start.addSecs(600);
        s.captures.push_back(test::captureShowing({}));
        return s;
    };
    exam::Exam stored;
    stored.id = QUuid::createUuid();
    stored.sessions = {session(abdomen, QTime(0, 10)), session(obgyn, QTime(0, 25))};

    exam.resumeExam(abdomen, test::probe("S1"), 7, std::make_shared<const exam::Exam>(stored), "");
    const ExamPtr resumed = published();
    ASSERT_EQ(resumed->sessions.size(), 2u);
    ASSERT_EQ(resumed->sessions[0].id, stored.sessions[1].id); // OB first now
    EXPECT_EQ(naming::examTime(resumed), QDateTime(today, QTime(0, 10)));
    EXPECT_EQ(naming::examTime(std::make_shared<const exam::Exam>(stored)),
              QDateTime(today, QTime(0, 10)));
}

} // namespace
} // namespace qov::model
