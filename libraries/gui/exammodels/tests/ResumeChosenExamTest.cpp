// The exam the user opens from the list of unfinished exams is the one resumed, whatever
// other exams of its institution the list holds, and the exam in progress stays current
// when a workflow is loaded for a probe of its institution.

#include "gui/exammodels/Resume.h"

#include "core/testsupport/EventLoop.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

ExamPtr unfinished(const char* patient, const char* serial) {
    exam::Exam exam;
    exam.id = QUuid::createUuid();
    exam.patient.texts["patient id"] = patient;
    exam::Session session;
    session.institutionID = 7;
    session.probeSerial = serial;
    session.probeModel = "L7";
    session.application = "sample";
    session.workflowID = QUuid::createUuid();
    session.start = QDateTime::currentDateTime();
    session.captures = {test::captureShowing({})};
    exam.sessions = {session};
    return std::make_shared<const exam::Exam>(exam);
}

TEST(ResumeChosenExam, OpeningAnExamResumesThatExam) {
    test::ResumeSources sources;
    auto probes = std::make_shared<std::vector<cloud::ProbeInfo>>();
    probes->push_back({1, "North", 7, {1, "N-1", "L7"}});
    sources.probes.set(probes);
    const ExamPtr first = unfinished("A", "N-1");
    const ExamPtr second = unfinished("B", "N-1");
    const ExamPtr third = unfinished("C", "N-1");
    test::FakeStorage storage;
    storage.setExams({{first, {}}, {second, {}}, {third, {}}});
    Resume model([] { return true; }, &storage, sources.patientDir, sources.probes, sources.user,
                 FunctionQueue::create(&sources));
    storage.drain();
    test::drainEvents();
    ASSERT_EQ(model.rowCount(), 3);

    QSignalSpy reload(&model, &Resume::reloadWorkflow);
    QSignalSpy resumed(&model, &Resume::resumeExam);
    for (const ExamPtr& chosen : {second, third, first}) {
        SCOPED_TRACE(chosen->patient.text("patient id").toStdString());
        model.reviewExam(chosen->id);
        ASSERT_FALSE(reload.isEmpty());
        const ProbeRef probe = qvariant_cast<ProbeRef>(reload.takeLast().at(2));
        model.workflowResumed(test::workflowOf("sample"), probe);
        ASSERT_EQ(resumed.count(), 1);
        EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.takeFirst().at(3)), chosen);
    }

    // A reload without a choice resumes as before: the first of the probe's institution.
    model.workflowResumed(test::workflowOf("sample"), test::probe("N-1"));
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.takeFirst().at(3)), first);

    // A chosen exam that left the list meanwhile resumes no other patient's exam.
    model.reviewExam(third->id);
    model.onExamDiscarded(third->id);
    model.workflowResumed(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(resumed.count(), 0);
}

// The list and the exam in progress wired as the application wires them.
TEST(ResumeChosenExam, TheExamInProgressStaysCurrentWhenAWorkflowLoads) {
    test::ResumeSources sources;
    auto probes = std::make_shared<std::vector<cloud::ProbeInfo>>();
    probes->push_back({1, "North", 7, {1, "N-1", "L7"}});
    probes->push_back({2, "South", 9, {2, "S-1", "L7"}});
    sources.probes.set(probes);
    const ExamPtr older = unfinished("A", "N-1");
    const ExamPtr newer = unfinished("B", "N-1");
    test::FakeStorage storage;
    storage.setExams({{older, {}}, {newer, {}}});
    Resume model([] { return true; }, &storage, sources.patientDir, sources.probes, sources.user,
                 FunctionQueue::create(&sources));
    test::UserSource users;
    CurrentExam exam([] { return true; }, &storage, FunctionQueue::create(&users), users.user);
    QObject::connect(&model, &Resume::startNewExam, &exam, &CurrentExam::startNewExam);
    QObject::connect(&model, &Resume::resumeExam, &exam, &CurrentExam::resumeExam);
    QObject::connect(&exam, &CurrentExam::examStored, &model, &Resume::onExamStored);
    QObject::connect(&exam, &CurrentExam::examSessionStarted, &model,
                     &Resume::onExamSessionStarted);
    QObject::connect(&exam, &CurrentExam::examEnded, &model, &Resume::onExamEnded);
    storage.drain();
    test::drainEvents();
    ASSERT_EQ(model.rowCount(), 2);

    // The user opens the newer exam from the list, then connects the probe to scan.
    QSignalSpy reload(&model, &Resume::reloadWorkflow);
    model.reviewExam(newer->id);
    ASSERT_EQ(reload.count(), 1);
    model.workflowResumed(test::workflowOf("sample"), qvariant_cast<ProbeRef>(reload.at(0).at(2)));
    ASSERT_EQ(exam.examID(), newer->id);
    model.loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(exam.examID(), newer->id) << "the chosen exam stays current";

    // A change of application mid-exam goes on in the same exam.
    model.loadWorkflow(test::workflowOf("cardiac"), test::probe("N-1"));
    EXPECT_EQ(exam.examID(), newer->id);
    ASSERT_EQ(exam.published()->sessions.size(), 2u);
    EXPECT_EQ(exam.published()->sessions[0].id, newer->sessions[0].id);
    EXPECT_EQ(exam.published()->sessions[1].application, "cardiac");

    // Once the exam ends, the next start-or-resume takes the first of the institution.
    exam.closeExam();
    EXPECT_EQ(exam.examID(), older->id);

    // A probe of another institution takes none of this institution's exams, and the new
    // exam it starts, still empty, stays current through a change of application too.
    model.loadWorkflow(test::workflowOf("sample"), test::probe("S-1"));
    const QUuid fresh = exam.examID();
    EXPECT_NE(fresh, newer->id);
    EXPECT_NE(fresh, older->id);
    model.loadWorkflow(test::workflowOf("cardiac"), test::probe("S-1"));
    EXPECT_EQ(exam.examID(), fresh);
}

} // namespace
} // namespace qov::model
