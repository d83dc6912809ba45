/*
 * Drives the model that lists unfinished exams and decides, when a workflow is loaded for a probe,
 * whether to resume one of them or start a new exam. The fixture feeds it from a fake storage and
 * from settable sources for the patient folder, the probes and the user, and the tests read its
 * decisions from signal spies. The model asks for its list as it is built, but the answer comes
 * through the storage and then the event loop, so rows can be expected after settle(). Tests about
 * late or outdated answers hold the storage first and release it once the situation has changed.
 */
#include "gui/exammodels/Resume.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/DroppedCalls.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// One session is enough here: its institution decides which probe's load resumes the exam, and
// boost::none gives an exam that belongs to no institution. The id is new on each call, so two
// exams with equal arguments are still two rows.
ExamPtr examOf(cloud::MaybeID institution, const char* serial, const char* patient = "") {
    exam::Exam exam;
    exam.id = QUuid::createUuid();
    exam::Session session;
    session.institutionID = institution;
    session.probeSerial = serial;
    session.probeModel = "L7";
    session.application = "sample";
    session.workflowID = QUuid::createUuid();
    // A fixed start lets a test compare the row's date and time exactly.
    session.start = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    exam.sessions = {session};
    // Without a patient the key is left out, not stored as an empty text.
    if (*patient) {
        exam.patient.texts["patient id"] = patient;
    }
    // The tests compare the shared pointers, so a resumed exam must be the very object that was
    // listed, not an equal copy.
    return std::make_shared<const exam::Exam>(exam);
}

// The model under test keeps a pointer to storage and reads allow through the fixture, so it must
// be destroyed before the fixture. Holding it in a local variable of the test body ensures that.
class ResumeTest : public ::testing::Test {
protected:
    ResumeTest() {
        auto probes = std::make_shared<std::vector<cloud::ProbeInfo>>();
        // The two probes differ in what the tests need: N-1 belongs to institution 7 and has a
        // name long enough to be cut, S-1 belongs to institution 8 and has no name.
        probes->push_back({1, "North probe name long", 7, {1, "N-1", "L7"}});
        probes->push_back({2, "", 8, {2, "S-1", "L7"}});
        sources.probes.set(probes);
        auto user = std::make_shared<cloud::UserInfo>();
        cloud::InstitutionInfo north;
        // The user knows institution 7 alone, so rows of institution 8 have no institution name to
        // show.
        north.id = 7;
        north.name = QString("North");
        user->institutionroles = {north};
        sources.user.set(user);
    }

    std::unique_ptr<Resume> make(std::vector<patient::ExamEntry> entries) {
        // The entries go in first because the model asks for its exams while it is being
        // constructed.
        storage.setExams(std::move(entries));
        auto model =
            std::make_unique<Resume>([this] { return allow; }, &storage, sources.patientDir,
                                     sources.probes, sources.user, FunctionQueue::create(&sources));
        // Both the list and its filter are watched for breaches of the item model contract on each
        // change. Warning mode reports a breach as a Qt warning instead of aborting the run.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->filter(), QAbstractItemModelTester::FailureReportingMode::Warning));
        return model;
    }

    // The order matters: draining the storage lets it answer, which posts the answers to the
    // model's queue, and the event loop then delivers them. The other way round the answers would
    // still be waiting on return.
    void settle() {
        storage.drain();
        test::drainEvents();
    }

    // The model asks for this through the lambda given in make(), so a test can flip it between
    // two calls.
    bool allow = true;
    test::FakeStorage storage;
    test::ResumeSources sources;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(ResumeTest, LoadsTheStoresOrderAndResumesTheFirstOfTheProbesInstitution) {
    const ExamPtr first = examOf(7, "N-1", "A");
    const ExamPtr broken = examOf(7, "N-1", "B");
    const ExamPtr second = examOf(7, "N-1", "C");
    const ExamPtr loose = examOf(boost::none, "X-9", "D");
    // The third member of an entry is an error text. The entry that has one gets no row, so four
    // entries give three rows: A, C and D.
    auto model = make({{first, {}}, {broken, {}, QString("bad file")}, {second, {}}, {loose, {}}});
    QSignalSpy loaded(model.get(), &Resume::examsLoaded);
    settle();
    ASSERT_EQ(loaded.count(), 1);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->unfinishedCount(), 3);
    EXPECT_EQ(storage.callsOf("loadExams")[0].states, std::vector<std::int32_t>{0});
    const QModelIndex top = model->index(0, 0);
    // Role 257 answers the patient id, 258 the start, 260 the institution's id and 261 its name,
    // which comes from the signed-in user's record and not from the exam.
    EXPECT_EQ(model->data(top, 257).toString(), "A");
    EXPECT_EQ(model->data(top, 258).toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    EXPECT_EQ(model->data(top, 260).toInt(), 7);
    EXPECT_EQ(model->data(top, 261).toString(), "North");
    // Row 2 is the exam without an institution: its id is an invalid variant, not 0.
    EXPECT_FALSE(model->data(model->index(2, 0), 260).isValid());
    EXPECT_FALSE(model->data(top, 262).isValid());

    QSignalSpy resumed(model.get(), &Resume::resumeExam);
    QSignalSpy started(model.get(), &Resume::startNewExam);
    // Rows A and C both belong to institution 7, and the earlier row wins. No session start is
    // reported back to the model in this test, so each of the three loads decides afresh from the
    // list.
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.at(0).at(3)), first);
    EXPECT_EQ(resumed.at(0).at(4).toString(), "North probe name"); // 16 characters

    // A probe the cloud does not know has no institution and resumes the loose exam.
    model->loadWorkflow(test::workflowOf("sample"), test::probe("Z-1"));
    ASSERT_EQ(resumed.count(), 2);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.at(1).at(3)), loose);
    // No row of the probe's institution: a new exam; a probe without a cloud name is named by
    // its serial.
    model->loadWorkflow(test::workflowOf("sample"), test::probe("S-1"));
    ASSERT_EQ(started.count(), 1);
    // The institution comes from the probe's cloud record, although neither the user nor a listed
    // exam knows institution 8.
    EXPECT_TRUE(qvariant_cast<cloud::MaybeID>(started.at(0).at(2)) == cloud::MaybeID(8));
    EXPECT_EQ(started.at(0).at(3).toString(), "S1"); // the serial, without its hyphens
}

// A load that comes before the folder's unfinished exams are read (a scanner that connects
// right at the start) waits for them: a new exam would leave the one in progress behind.
TEST_F(ResumeTest, ALoadBeforeTheListIsReadDecidesOnceItIs) {
    const ExamPtr inProgress = examOf(7, "N-1", "A");
    auto model = make({{inProgress, {}}});
    QSignalSpy resumed(model.get(), &Resume::resumeExam);
    QSignalSpy started(model.get(), &Resume::startNewExam);
    // No settle() has run yet, so the list is still unread and the load has to be remembered.
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(resumed.count() + started.count(), 0);
    settle();
    // The arrival of the list triggers the decision by itself, without a second load, and exactly
    // once.
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.at(0).at(3)), inProgress);
    EXPECT_EQ(started.count(), 0);
}

TEST_F(ResumeTest, AnotherUserResumesNoneOfTheLastUsersExams) {
    const ExamPtr listed = examOf(7, "N-1", "A");
    const ExamPtr active = examOf(7, "N-1", "B");
    auto model = make({{listed, {}}});
    settle();
    // The active exam is not among the listed ones, so the spies can tell whether a load goes on
    // with it or falls back to the first row of institution 7.
    model->onExamSessionStarted(active, 7);
    QSignalSpy resumed(model.get(), &Resume::resumeExam);
    QSignalSpy started(model.get(), &Resume::startNewExam);
    QSignalSpy reloads(model.get(), &Resume::reloadWorkflow);
    // A refreshed record of the same user changes nothing: the exam in progress goes on.
    auto same = std::make_shared<cloud::UserInfo>(*sources.user.get());
    same->email = QStringLiteral("new@example.org");
    sources.user.set(same);
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.at(0).at(3)), active);

    // Another user, before the list of their folder came: neither the exam in progress nor a
    // listed exam of the last user is resumed, whichever way the change is heard first.
    auto other = std::make_shared<cloud::UserInfo>();
    // The id is what makes this another user.
    other->id = sources.user.get()->id + 1;
    sources.user.set(other);
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(resumed.count(), 1);
    // The new exam starts at once. This load is not held back like one that comes before the first
    // list.
    EXPECT_EQ(started.count(), 1);
    // A loaded workflow alone would keep reviewExam() from asking for a reload. Unloading first
    // makes the zero below mean that the exam is no longer offered.
    model->onUnloadWorkflow();
    model->reviewExam(listed->id);
    EXPECT_EQ(reloads.count(), 0);

    // The user's own folder lists their exams again.
    storage.setExams({{listed, {}}});
    // The new folder makes the model load again, this time for the new user.
    sources.patientDir.set(QStringLiteral("/patients/other"));
    settle();
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    ASSERT_EQ(resumed.count(), 2);
    EXPECT_EQ(qvariant_cast<ExamPtr>(resumed.at(1).at(3)), listed);
}

TEST_F(ResumeTest, EmptyFolderOrFailedLoadLeaveAnEmptyList) {
    // The folder is emptied before the model is built, so its first look at the source finds
    // nothing to load and the storage is not asked at all.
    sources.patientDir.set(QString());
    auto model = make({{examOf(7, "N-1"), {}}});
    QSignalSpy loaded(model.get(), &Resume::examsLoaded);
    settle();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(storage.calls().empty());

    test::LogRecords errors(log::Level::error);
    storage.failNext("loadExams", "unreadable");
    sources.patientDir.set(QString("/other"));
    settle();
    EXPECT_EQ(model->rowCount(), 0);
    // A failed load still counts as finished: examsLoaded is emitted, with an empty list, whereas
    // the empty folder above emitted nothing.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"Failed to load in progress exams: unreadable"});
}

TEST_F(ResumeTest, AnswersForAReplacedFolderAreDropped) {
    const ExamPtr old = examOf(7, "N-1", "OLD");
    // Holding before the model is built keeps the answer to its first request outstanding while
    // the folder changes.
    storage.hold();
    auto model = make({{old, {}}});
    QSignalSpy loaded(model.get(), &Resume::examsLoaded);
    // Sign-out: the earlier folder's answer must not refill the list.
    sources.patientDir.set(QString());
    storage.release();
    settle();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(loaded.count(), 0);

    // Another user's folder: of two loads in flight only the newer one's answer counts.
    const ExamPtr mine = examOf(7, "N-1", "MINE");
    storage.hold();
    // Two folder changes while the storage is held leave two loads in flight. The single
    // examsLoaded at the end shows that the answer for /a was dropped, not applied and then
    // overwritten.
    sources.patientDir.set(QString("/a"));
    storage.setExams({{mine, {}}});
    sources.patientDir.set(QString("/b"));
    storage.release();
    settle();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), 257).toString(), "MINE");
    EXPECT_EQ(loaded.count(), 1);
}

TEST_F(ResumeTest, StoredExamsUpdateOnlyTheRolesThatChanged) {
    const ExamPtr exam = examOf(7, "N-1", "A");
    auto model = make({{exam, {}}});
    settle();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Storing the exam unchanged must not signal, or views would redraw for nothing.
    model->onExamStored(exam);
    EXPECT_EQ(changed.count(), 0);
    // The copy keeps the exam's id, so storing it updates the existing row, and the signal names
    // role 257 alone because nothing but the patient id differs.
    exam::Exam renamed = *exam;
    renamed.patient.texts["patient id"] = "A2";
    model->onExamStored(std::make_shared<const exam::Exam>(renamed));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{257});
    // An id that is not listed yet adds a row.
    model->onExamStored(examOf(8, "S-1"));
    EXPECT_EQ(model->rowCount(), 2);

    // The user's institutions rename rows.
    sources.user.set(nullptr);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{261});
}

TEST_F(ResumeTest, TheActiveExamIsHiddenUncountedAndCannotBeDiscarded) {
    const ExamPtr active = examOf(7, "N-1");
    const ExamPtr other = examOf(8, "S-1");
    auto model = make({{active, {}}, {other, {}}});
    settle();
    model->onExamSessionStarted(active, 7);
    // The filter hides the active exam, and the list itself keeps its row.
    EXPECT_EQ(model->filter()->rowCount(), 1);
    EXPECT_EQ(model->unfinishedCount(), 1);
    model->discardExam(active->id);
    settle();
    // The refusal comes before the storage is asked, so there is no delete to undo.
    EXPECT_TRUE(storage.callsOf("deleteExam").empty());

    QSignalSpy unload(model.get(), &Resume::unloadWorkflow);
    model->onExamEnded();
    EXPECT_EQ(model->filter()->rowCount(), 2);
    EXPECT_EQ(unload.count(), 1); // nothing loaded

    // A failed delete keeps the row and says so; a successful one removes it.
    std::vector<QString> notes;
    QObject::connect(model.get(), &Resume::notify,
                     [&](NotificationType, const QString& text) { notes.push_back(text); });
    storage.failNext("deleteExam", "locked");
    // The row goes when the storage confirms the delete, not when the user asks for it, so a
    // failure has nothing to restore.
    model->discardExam(other->id);
    settle();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(notes, std::vector<QString>{"Failed to delete the exam."});
    allow = false;
    model->discardExam(other->id);
    allow = true;
    model->discardExam(other->id);
    settle();
    // Three discards were asked for but two reached the storage: the one that failed and the last.
    // The one made while allow was false was refused in the model.
    EXPECT_EQ(storage.callsOf("deleteExam").size(), 2u);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->unfinishedCount(), 1);
}

TEST_F(ResumeTest, ReviewReloadsTheLastSessionsWorkflowOnlyWhileUnloaded) {
    const ExamPtr exam = examOf(7, "N-1");
    auto model = make({{exam, {}}});
    settle();
    QSignalSpy reload(model.get(), &Resume::reloadWorkflow);
    // An id that is not in the list asks for no reload, so the count of one below belongs to the
    // second call.
    model->reviewExam(QUuid::createUuid());
    model->reviewExam(exam->id);
    ASSERT_EQ(reload.count(), 1);
    EXPECT_EQ(reload.at(0).at(0).toString(), "sample");
    EXPECT_EQ(reload.at(0).at(1).toUuid(), exam->sessions[0].workflowID);

    QSignalSpy resumed(model.get(), &Resume::resumeExam);
    // This answers the reload that the review asked for, and it is the step that resumes the exam.
    model->workflowResumed(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(resumed.count(), 1);
    model->loadWorkflow(test::workflowOf("sample"), test::probe("N-1"));
    // A workflow is loaded by now, so the review asks for no reload and the workflowResumed()
    // after it decides nothing.
    model->reviewExam(exam->id);
    model->workflowResumed(test::workflowOf("sample"), test::probe("N-1"));
    EXPECT_EQ(reload.count(), 1);
    EXPECT_EQ(resumed.count(), 2); // the load's own decision only
}

TEST_F(ResumeTest, AnswersAfterDestructionAreDropped) {
    storage.hold();
    // The counter is shared by every Resume in the process, so the test compares with its value
    // beforehand instead of with zero.
    const unsigned dropped = qov::detail::droppedCalls<Resume>.load();
    make({{examOf(7, "N-1"), {}}}).reset();
    // The testers were made for a model that is gone by now, so they go before events are
    // processed.
    testers.clear();
    // The model asked for its exams and went before the answer came.
    ASSERT_EQ(storage.callsOf("loadExams").size(), 1u);
    storage.release();
    settle();
    EXPECT_EQ(qov::detail::droppedCalls<Resume>.load(), dropped + 1);
    EXPECT_EQ(storage.callsOf("loadExams").size(), 1u);
}

} // namespace
} // namespace qov::model
