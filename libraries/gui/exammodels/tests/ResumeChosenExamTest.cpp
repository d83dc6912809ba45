// The exam the user opens from the list of unfinished exams is the one resumed, whatever
// other exams of its institution the list holds.

#include "gui/exammodels/Resume.h"

#include "core/testsupport/EventLoop.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

class ChosenSources : public QObject {
    Q_OBJECT
public:
    PropertyQt<QString> patientDir{this, &ChosenSources::patientDirChanged, QString("/patients")};
    PropertyQt<cloud::ProbesPtr> probes{this, &ChosenSources::probesChanged, nullptr};
    PropertyQt<cloud::UserPtr> user{this, &ChosenSources::userChanged, nullptr};
signals:
    void patientDirChanged(QString dir);
    void probesChanged(cloud::ProbesPtr probes);
    void userChanged(cloud::UserPtr user);
};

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
    exam.sessions = {session};
    return std::make_shared<const exam::Exam>(exam);
}

TEST(ResumeChosenExam, OpeningAnExamResumesThatExam) {
    ChosenSources sources;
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

} // namespace
} // namespace qov::model

#include "ResumeChosenExamTest.moc"
