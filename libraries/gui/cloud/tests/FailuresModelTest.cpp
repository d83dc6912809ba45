// The list of failed uploads over a store and a series check answered by hand: loads,
// reported failures, the hourly re-check while online, and loads overtaken by a newer one.

#include "gui/cloud/transfer/FailuresModel.h"

#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::cloud {
namespace {

using patient::ExamEntry;
using patient::MaybeError;

// Owns the two properties the model watches. A test changes them with set(), and the change
// reaches the model through the signals, as a new directory or a lost connection would.
class Sources : public QObject {
    Q_OBJECT
public:
    Sources(QString dir, bool online)
        : patientDir(this, &Sources::patientDirChanged, std::move(dir)),
          online(this, &Sources::onlineChanged, online) {}
    PropertyQt<QString> patientDir;
    PropertyQt<bool> online;
Q_SIGNALS:
    void patientDirChanged(QString dir);
    void onlineChanged(bool online);
};

// Storage that leaves the timing of loads to the test: loadExams keeps the callback unanswered, so
// loads can finish late or out of order. setExamStatus answers at once with statusError, while the
// remaining calls do nothing and leave their callbacks uncalled.
class Store : public patient::IStorage {
public:
    void spaceUsed(SpaceDone) override {}
    void setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                       const boost::optional<QString>& note, Done done) override {
        // A valid time without a note gives the exam id and the status, as in "{...} 3". An
        // invalid time or any note appends " bad", so one string comparison covers all the
        // arguments.
        statuses.push_back(examID.toString().toStdString() + " " + std::to_string(status) +
                           (when.isValid() && !note ? "" : " bad"));
        done(statusError);
    }
    void updateExam(ExamPtr, Done) override {}
    void loadExams(std::vector<std::int32_t> states, ExamsDone done) override {
        states_.push_back(std::move(states));
        loads.push_back(std::move(done));
    }
    void storeImages(const QUuid&, const exam::CineRef&, const ProbeRef&, ImagesPtr,
                     std::shared_ptr<std::vector<QString>>, Done, Extra) override {}
    void storeRawData(const QUuid&, const exam::CineRef&, const QString&, RawDataPtr, Done,
                      Extra) override {}
    void deleteExam(const QUuid&, Done) override {}

    std::vector<std::vector<std::int32_t>> states_;
    // Index n is the n-th load requested, counted from 0. Entries stay after they are answered, so
    // the indices in a test do not shift.
    std::vector<ExamsDone> loads;
    std::vector<std::string> statuses;
    MaybeError statusError;
};

// Sessions start at 9:00 on successive days from 1 April, so the first is the earliest unless a
// test moves one. Zero sessions is a valid request. The patient ID is the same for each exam; the
// random id tells them apart.
ExamPtr makeExam(int sessions) {
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    for (int k = 0; k < sessions; ++k) {
        exam::Session session;
        session.id = QUuid::createUuid();
        session.start = QDateTime(QDate(2026, 4, 1 + k), QTime(9, 0));
        exam->sessions.push_back(session);
    }
    exam->patient.texts["patient id"] = "P-1";
    return exam;
}

// A stored exam with status 4, the state the model asks the store for. Passing boost::none as the
// reason makes an entry that the model must leave out.
ExamEntry entry(const ExamPtr& exam, boost::optional<QString> reason) {
    return {exam, exam::StatusEntry{4, QDateTime(QDate(2026, 4, 9), QTime(1, 2)), reason}, {}};
}

// One question from the model about a series, held with its callback until the test answers it.
struct Check {
    QUuid session;
    FailuresModel::SeriesCallback answer;
};

// Wires the model to hand-driven surroundings. Constructing it with a directory already triggers
// the first load, so store.loads[0] exists before a test does anything. Series questions collect
// in checks, and examUploaded signals in uploaded and uploadTypes.
struct Fixture {
    explicit Fixture(const QString& dir = "/p", bool online = true)
        : queue(FunctionQueue::create(&anchor)), sources(dir, online),
          model(
              sources.patientDir, sources.online, queue,
              [this](const exam::Series& s, FailuresModel::SeriesCallback cb) {
                  checks.push_back({s.sessionId, std::move(cb)});
              },
              &store) {
        QObject::connect(&model, &FailuresModel::examUploaded,
                         [this](ExamPtr exam, exam::UploadType type, const QDateTime& when) {
                             uploaded.push_back(exam);
                             uploadTypes.push_back(static_cast<int>(type));
                             EXPECT_TRUE(when.isValid());
                         });
    }
    void settle() {
        bool done = false;
        // The marker goes through the same queue as the model's work, so once it has run, the work
        // posted before it has run too. Without this wait a test would look at the rows before the
        // load's answer was applied.
        queue->post([&] { done = true; });
        ASSERT_TRUE(test::processUntil([&] { return done; }));
    }
    /// Delivers one expiry of the model's hourly timer.
    void tick() {
        // The timer is looked up through the event dispatcher and its event sent directly, so no
        // test waits the real hour: 3600000 ms is 60 * 60 * 1000. Exactly one timer must be
        // registered, so tick() needs an online model with rows.
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&model);
        ASSERT_EQ(timers.size(), 1);
        EXPECT_EQ(timers[0].interval, 3600000);
        EXPECT_EQ(timers[0].timerType, Qt::VeryCoarseTimer);
        QTimerEvent event(timers[0].timerId);
        QCoreApplication::sendEvent(&model, &event);
    }
    void answerAll(bool exists) {
        // The list is emptied before the first answer, so a question asked in response to an
        // answer lands in checks and does not disturb this loop.
        for (Check& check : std::exchange(checks, {})) {
            check.answer(boost::none, exists);
        }
        settle();
    }

    // Declared first so that the application exists before the queue and the model are built and
    // outlives them on destruction.
    std::unique_ptr<QCoreApplication> app = makeApp();
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue;
    Store store;
    Sources sources;
    // Must come after queue, store and sources, which its constructor receives. Members are
    // destroyed in reverse order, so the model goes before them.
    FailuresModel model;
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&model);
    std::vector<Check> checks;
    std::vector<ExamPtr> uploaded;
    std::vector<int> uploadTypes;

    static std::unique_ptr<QCoreApplication> makeApp() {
        // QCoreApplication keeps a reference to argc and the argv pointer, so both need static
        // storage.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // An application that already exists belongs to someone else. The fixture then holds null
        // and does not delete it.
        return QCoreApplication::instance() ? nullptr
                                            : std::make_unique<QCoreApplication>(argc, argv);
    }
};

TEST(FailuresModel, LoadsRowsWithAReasonOnly) {
    const test::LogRecords fatal(log::Level::fatal);
    Fixture f;
    ASSERT_EQ(f.store.loads.size(), 1u);
    EXPECT_EQ(f.store.states_[0], std::vector<std::int32_t>{4});
    const ExamPtr listed = makeExam(1);
    // Four entries, one row: the first carries a load error and is logged, the second has a status
    // without a reason, the third has no status, and the last has a reason and is listed.
    f.store.loads[0]({}, {ExamEntry{nullptr, {}, QString("unreadable")}, entry(makeExam(1), {}),
                          ExamEntry{makeExam(1), {}, {}}, entry(listed, QString("timeout"))});
    f.settle();
    ASSERT_EQ(f.model.rowCount(), 1);
    // Role 258 yields the patient ID and role 257 the start of the exam.
    EXPECT_EQ(f.model.index(0, 0).data(258).toString(), "P-1");
    EXPECT_EQ(f.model.index(0, 0).data(257).toDateTime(), listed->sessions[0].start);
    EXPECT_EQ(fatal.texts(), std::vector<std::string>{"Failed to load exam unreadable"});
    EXPECT_TRUE(f.model.timerRunning());

    // An empty directory empties the list and stops the timer without a load.
    f.sources.patientDir.set("");
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_FALSE(f.model.timerRunning());
    EXPECT_EQ(f.store.loads.size(), 1u);

    // A new directory requests a second load, which is the loads[1] answered next. Its error is
    // logged and brings no rows.
    f.sources.patientDir.set("/q");
    f.store.loads[1](QString("locked"), {});
    f.settle();
    EXPECT_EQ(fatal.texts().back(), "Unable to load uploaded exams: locked");
}

// A session reopened the same day moves last: the exam began with a later-listed one.
TEST(FailuresModel, AnExamIsDatedWhenItsEarliestSessionBegan) {
    Fixture f;
    auto returned = std::make_shared<exam::Exam>(*makeExam(2));
    // The second session moves from 2 April 9:00 to 1 April 8:45, ahead of the first at 9:00.
    // Taking the first listed session would give 9:00 and fail.
    returned->sessions[1].start = QDateTime(QDate(2026, 4, 1), QTime(8, 45));
    f.store.loads[0]({}, {entry(returned, QString("timeout"))});
    f.settle();
    ASSERT_EQ(f.model.rowCount(), 1);
    EXPECT_EQ(f.model.index(0, 0).data(257).toDateTime(), returned->sessions[1].start);
}

TEST(FailuresModel, AnOverTakenLoadIsDropped) {
    Fixture f;
    // Load 0 was requested by the constructor, and this change requests load 1 while load 0 is
    // still open.
    f.sources.patientDir.set("/second");
    const ExamPtr second = makeExam(1);
    f.store.loads[1]({}, {entry(second, QString("r"))});
    // The older load answers last and with two exams, so applying it in any way would show as a
    // row count other than 1.
    f.store.loads[0]({}, {entry(makeExam(1), QString("r")), entry(makeExam(1), QString("r"))});
    f.settle();
    ASSERT_EQ(f.model.rowCount(), 1);
    EXPECT_EQ(f.model.index(0, 0).data(258).toString(), "P-1");
    // Dropping the stale load must not block later reports: a failure of another exam adds a row
    // at once, without settling.
    f.model.uploadFailed(makeExam(1), exam::UploadType{}, {}, "x");
    EXPECT_EQ(f.model.rowCount(), 2);
}

TEST(FailuresModel, TimerRunsWhileOnlineWithRows) {
    // Starts offline with an empty list, so both conditions for the timer are missing. The failure
    // below supplies the row, and the online property then switches the timer on and off.
    Fixture f("/p", false);
    f.store.loads[0]({}, {});
    f.settle();
    const ExamPtr exam = makeExam(2);
    f.model.uploadFailed(exam, exam::UploadType{7}, QDateTime::currentDateTime(), "first");
    EXPECT_FALSE(f.model.timerRunning());
    f.sources.online.set(true);
    EXPECT_TRUE(f.model.timerRunning());
    f.sources.online.set(false);
    EXPECT_FALSE(f.model.timerRunning());
    f.sources.online.set(true);

    test::SignalLog rows(&f.model);
    // The same exam failing again updates row 0 in place. The log must hold one change with both
    // roles and no insertion or reset.
    f.model.uploadFailed(exam, exam::UploadType{7}, QDateTime::currentDateTime(), "again");
    EXPECT_EQ(rows.take(), QStringList{"change 0 [258,257]"});
    EXPECT_EQ(f.model.rowCount(), 1);
}

TEST(FailuresModel, AnExamFoundOverTwoTicksIsStoredAsUploaded) {
    const test::LogRecords error(log::Level::error);
    Fixture f;
    f.store.loads[0]({}, {});
    f.settle();
    const ExamPtr two = makeExam(2);
    const ExamPtr none = makeExam(0);
    f.model.uploadFailed(two, exam::UploadType{7}, {}, "r");
    f.model.uploadFailed(none, exam::UploadType{}, {}, "r");

    f.tick();
    ASSERT_EQ(f.checks.size(), 2u); // the exam without sessions is never asked about
    // Answered in reverse order, with one error and one success. A failed question does not count
    // as found, so the exam stays listed until a later tick.
    f.checks[1].answer(Error{}, false);
    f.checks[0].answer(boost::none, true);
    // Drops the questions already answered, so that answerAll after the next tick does not call
    // them again.
    f.checks.clear();
    f.settle();
    EXPECT_EQ(f.model.rowCount(), 2);
    ASSERT_EQ(error.texts().size(), 1u);
    // rfind with position 0 finds a match only at the very start, so this compares the prefix and
    // leaves the error's own text open.
    EXPECT_EQ(error.texts()[0].rfind("Unable to check for existence of series " +
                                         two->sessions[1].id.toByteArray().toStdString() +
                                         " from exam " + two->id.toByteArray().toStdString() + ": ",
                                     0),
              0u);

    f.tick();
    // Makes storing the new status fail. The exam still leaves the list and is still announced as
    // uploaded; the failure is just logged.
    f.store.statusError = QString("read-only");
    f.answerAll(true);
    // The row left is the exam without sessions: with no series to ask about, it cannot be found
    // in the cloud.
    EXPECT_EQ(f.model.rowCount(), 1);
    EXPECT_EQ(f.uploaded, std::vector<ExamPtr>{two});
    EXPECT_EQ(f.uploadTypes, std::vector<int>{7});
    // Status 3 is written once. The missing " bad" shows that a valid time and no note were
    // passed, although the failure was reported with an empty time.
    EXPECT_EQ(f.store.statuses, std::vector<std::string>{two->id.toString().toStdString() + " 3"});
    EXPECT_EQ(error.texts().back(), "Failed to update the status of exam " +
                                        two->id.toByteArray().toStdString() + ": read-only");
}

} // namespace
} // namespace qov::cloud

#include "FailuresModelTest.moc"
