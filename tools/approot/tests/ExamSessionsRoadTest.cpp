// The sessions of one exam along the application road: another probe mid-exam opens a
// session of its own, the exam in progress at a restart is resumed, not replaced, and a
// still on its way when the application is chosen again lands in its session.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/workflow/AutoSelect.h"

#include <gtest/gtest.h>

namespace qov::approot {
namespace {

using stages::scanAndCapture;
using stages::settles;

TEST(ExamSessionsRoad, ASecondProbeMidExamAddsASessionThatHoldsItsCaptures) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    const QUuid examID = road.examID();

    // Another scanner of the same model becomes the one in use: the application loads for
    // it, and the exam goes on in a session of that probe.
    const QString secondSerial = QStringLiteral("SECOND-77");
    model::CurrentExam& exam = road.composition().currentExam();
    road.composition().autoSelect().onProbeActivated(secondSerial, road.scanner().model(),
                                                     probe::ConnectFor::control);
    ASSERT_TRUE(settles([&] {
        const ExamPtr published = exam.published();
        return published && published->sessions.size() == 2;
    })) << "no session for the second probe";
    EXPECT_EQ(exam.examID(), examID);
    STAGE(road.unfreeze());
    STAGE(road.freeze());
    STAGE(road.captureImage());
    const ExamPtr published = exam.published();
    ASSERT_EQ(published->sessions.size(), 2u);
    const exam::Session& first = published->sessions[0];
    const exam::Session& second = published->sessions[1];
    EXPECT_EQ(first.probeSerial, road.scanner().serial());
    EXPECT_EQ(first.captures.size(), 1u);
    EXPECT_EQ(second.probeSerial, secondSerial);
    EXPECT_EQ(second.probeModel, road.scanner().model());
    EXPECT_EQ(second.captures.size(), 1u);
}

TEST(ExamSessionsRoad, TheExamInProgressAtARestartIsResumed) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    const QUuid examID = road.examID();
    const QUuid captureID =
        road.composition().currentExam().published()->sessions[0].captures[0].id;

    // The application stops with the exam in progress; at the next start the scanner's
    // application resumes it, reopening today's session of the same probe.
    road.tearDown();
    ASSERT_NO_FATAL_FAILURE(stages::startAgain(road));
    model::CurrentExam& exam = road.composition().currentExam();
    EXPECT_EQ(exam.examID(), examID);
    const ExamPtr published = exam.published();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->sessions.size(), 1u);
    ASSERT_EQ(published->sessions[0].captures.size(), 1u);
    EXPECT_EQ(published->sessions[0].captures[0].id, captureID);
    EXPECT_EQ(published->sessions[0].probeSerial, road.scanner().serial());
}

TEST(ExamSessionsRoad, AStillTappedJustBeforeTheApplicationIsChosenAgainStaysInItsSession) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(stages::scanAndFreeze(road));
    Composition& c = road.composition();
    model::CurrentExam& exam = c.currentExam();
    ASSERT_TRUE(exam.active());
    const QUuid examID = exam.examID();
    const ExamPtr started = exam.published();
    ASSERT_EQ(started->sessions.size(), 1u);
    ASSERT_TRUE(started->sessions[0].captures.empty());

    // The tap and the choice in one turn of the event loop: the still comes back after.
    c.capture().captureImage();
    ASSERT_TRUE(stages::chooseApplication(c, c.workflowApplication()));
    ASSERT_TRUE(settles([&] { return !capturesOf(exam).empty() || !road.errors().isEmpty(); }))
        << "the still did not come back";

    EXPECT_EQ(exam.examID(), examID);
    const ExamPtr published = exam.published();
    ASSERT_EQ(published->sessions.size(), 1u);
    EXPECT_EQ(published->sessions[0].id, started->sessions[0].id);
    ASSERT_EQ(published->sessions[0].captures.size(), 1u);
    EXPECT_FALSE(published->sessions[0].captures[0].isCine());
    EXPECT_TRUE(road.errors().isEmpty()) << road.errors().join("; ").toStdString();
}

} // namespace
} // namespace qov::approot
