// The completed-exams controller over a store whose answers the test gives by hand, in any
// order: loads, status summaries, outcome writes, deletion and overtaken loads.

#include "gui/upload/CompletedController.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/exammodels/testing/FakeStorage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

using patient::ExamEntry;
using patient::MaybeError;

// Gives the controller a directory property to follow. Setting dir is how a test starts another
// load. As a Q_OBJECT class declared in a .cpp file, it needs the .moc include at the end.
class DirSource : public QObject {
    Q_OBJECT
public:
    explicit DirSource(QString value) : dir(this, &DirSource::dirChanged, std::move(value)) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

/// Keeps the completions of the loads for the test to call; outcome writes answer at once.
class ScriptedStore : public test::FakeStorage {
public:
    // Entry n of examStates and of examLoads belongs to the same request. Nothing is answered
    // until the test calls the stored completion.
    void loadExams(std::vector<std::int32_t> states, ExamsDone done) override {
        examStates.push_back(std::move(states));
        examLoads.push_back(std::move(done));
    }
    // Status requests are counted apart from exam loads. An exam load that fails or is overtaken
    // asks for no statuses, so statusLoads[0] may belong to examLoads[1].
    void loadStatus(const std::vector<QUuid>& ids, StatusDone done) override {
        statusIds.push_back(ids);
        statusLoads.push_back(std::move(done));
    }
    void loadDicomStatus(const std::vector<QUuid>& ids, DicomStatusDone done) override {
        dicomIds.push_back(ids);
        dicomLoads.push_back(std::move(done));
    }
    void loadExportStatus(const std::vector<QUuid>& ids, ExportStatusDone done) override {
        exportIds.push_back(ids);
        exportLoads.push_back(std::move(done));
    }
    void setDicomStatus(const QUuid& examID, const QString& ae, const QString& ip,
                        std::int32_t status, const QDateTime& when,
                        const boost::optional<QString>& reason, Done done) override {
        // The text gets " bad" appended unless the time is valid and no reason was passed, so
        // comparing the plain text also checks those two arguments.
        writes.push_back("dicom " + examID.toString().toStdString() + " " +
                         (ae + " " + ip).toStdString() + " " + std::to_string(status) +
                         (when.isValid() && !reason ? "" : " bad"));
        // Answers before returning, so a test needs no drain for these writes.
        done(writeError);
    }
    void setExportStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                         const boost::optional<QString>& reason, Done done) override {
        writes.push_back("export " + examID.toString().toStdString() + " " +
                         std::to_string(status) + (when.isValid() && !reason ? "" : " bad"));
        done(writeError);
    }

    std::vector<std::vector<std::int32_t>> examStates;
    std::vector<ExamsDone> examLoads;
    std::vector<std::vector<QUuid>> statusIds, dicomIds, exportIds;
    std::vector<StatusDone> statusLoads;
    std::vector<DicomStatusDone> dicomLoads;
    std::vector<ExportStatusDone> exportLoads;
    std::vector<std::string> writes;
    // Used by both the DICOM and the export write, and stays in force until a test changes it;
    // boost::none lets the writes succeed.
    MaybeError writeError;
};

ExamPtr makeExam() {
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    return exam;
}

// Builds a row without a load error, the third member. A null exam is allowed and gives a status
// that belongs to no exam.
ExamEntry entry(const ExamPtr& exam, int code) {
    return {exam, exam::StatusEntry{code, QDateTime::currentDateTime(), QString("kept?")}, {}};
}

// QUuid's default text includes the braces, which is the form expected in the controller's log
// messages.
std::string braced(const QUuid& id) {
    return id.toByteArray().toStdString();
}

// Turns the controller's signals into short texts in log, so one comparison checks which signals
// came, in what order and with how many entries. The last payload of the list and status signals
// is kept for closer checks. The connections are made after the controller is constructed, so
// signals emitted during its construction are not recorded.
struct Fixture {
    explicit Fixture(const QString& dir = "/patients")
        : queue(FunctionQueue::create(&anchor)), source(dir),
          controller(source.dir, queue, &store) {
        using C = CompletedController;
        QObject::connect(&controller, &C::replaceExams, [this](const std::vector<ExamPtr>& e) {
            log.push_back("replace " + std::to_string(e.size()));
            replaced = e;
        });
        QObject::connect(&controller, &C::updateExamStatus, [this](ExamStatusMapPtr m) {
            log.push_back("examStatus " + std::to_string(m->size()));
            examStatus = m;
        });
        QObject::connect(&controller, &C::updateDicomStatus, [this](DicomStatusMapPtr m) {
            log.push_back("dicomStatus " + std::to_string(m->size()));
            dicomStatus = m;
        });
        QObject::connect(&controller, &C::updateExportStatus, [this](ExportStatusMapPtr m) {
            log.push_back("exportStatus " + std::to_string(m->size()));
            exportStatus = m;
        });
        QObject::connect(&controller, &C::uploadQueuedExam,
                         [this](ExamPtr e) { log.push_back("queued " + braced(e->id)); });
        QObject::connect(&controller, &C::matchDicomServer,
                         [this](ExamPtr e, const QString& ae, const QString& ip) {
                             log.push_back("match " + braced(e->id) + " " +
                                           (ae + " " + ip).toStdString());
                         });
        QObject::connect(&controller, &C::examDeleted,
                         [this](QUuid id) { log.push_back("deleted " + braced(id)); });
        // No test expects this text, so an unexpected addExam breaks the exact log comparisons.
        QObject::connect(&controller, &C::addExam, [this](ExamPtr) { log.push_back("add"); });
    }

    /// Delivers the posted answers.
    void settle() {
        // Posts a marker and runs the event loop until it has run. This relies on the queue
        // keeping posting order: answers posted earlier have then been delivered. A failing ASSERT
        // returns from settle alone, not from the calling test.
        bool done = false;
        queue->post([&] { done = true; });
        ASSERT_TRUE(test::processUntil([&] { return done; }));
    }
    // Empties the log, so the next check sees just what was emitted since this one.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    QObject anchor;
    std::shared_ptr<FunctionQueue> queue;
    ScriptedStore store;
    DirSource source;
    // Declared after queue, store and source because members are initialised in declaration order
    // and the controller is built from those three. It is also destroyed before them.
    CompletedController controller;
    std::vector<std::string> log;
    std::vector<ExamPtr> replaced;
    ExamStatusMapPtr examStatus;
    DicomStatusMapPtr dicomStatus;
    ExportStatusMapPtr exportStatus;
};

using Log = std::vector<std::string>;

TEST(CompletedController, EmptyDirectoryPublishesNothingWithoutAskingTheStore) {
    // Made with no directory: the first load is answered at construction, before any
    // receiver, so only the store's silence shows here.
    Fixture f("");
    EXPECT_TRUE(f.store.examLoads.empty());
    f.source.dir.set("/p");
    // One request, asking for the four states in exactly this order.
    ASSERT_EQ(f.store.examStates, (std::vector<std::vector<std::int32_t>>{{3, 1, 2, 4}}));
    f.source.dir.set("");
    // There is no settle before this check: clearing the directory has to emit the empty list
    // within the set call.
    EXPECT_EQ(f.take(), Log{"replace 0"});
    EXPECT_EQ(f.store.examLoads.size(), 1u);
}

TEST(CompletedController, LoadsExamsThenTheirThreeStatuses) {
    const test::LogRecords fatal(log::Level::fatal);
    Fixture f;
    // The fixture's directory is not empty, so construction alone has already asked for the exams.
    ASSERT_EQ(f.store.examLoads.size(), 1u);
    const ExamPtr a = makeExam();
    const ExamPtr b = makeExam();
    const ExamPtr noStatus = makeExam();
    // Left out of the exam answer but present in the status answers below, to show how an unlisted
    // exam is treated.
    const ExamPtr stranger = makeExam();
    // A status without its exam is a damaged row too: left out, never dereferenced.
    f.store.examLoads[0]({}, {ExamEntry{nullptr, {}, QString("bad row")}, entry(a, 2),
                              ExamEntry{noStatus, {}, {}}, entry(nullptr, 3), entry(b, 3)});
    f.settle();
    EXPECT_EQ(f.take(), Log{"replace 2"});
    // Of five rows, three are dropped: the load error, the exam without a status and the status
    // without an exam. The remaining two keep the order of the answer.
    EXPECT_EQ(f.replaced, (std::vector<ExamPtr>{a, b}));
    EXPECT_EQ(fatal.texts(), (Log{"Failed to load exam: bad row",
                                  "Loaded exam " + braced(noStatus->id) + " with no status",
                                  "Loaded a status with no exam"}));
    // The three status requests must carry the same ids in list order, without those of the
    // dropped rows.
    const std::vector<std::vector<QUuid>> ids{{a->id, b->id}};
    EXPECT_EQ(f.store.statusIds, ids);
    EXPECT_EQ(f.store.dicomIds, ids);
    EXPECT_EQ(f.store.exportIds, ids);

    const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4));
    const QDateTime t2 = t1.addDays(1);
    auto dest = [](const char* ae, int status, QDateTime when = {},
                   boost::optional<QString> reason = {}) {
        return dicom::StatusEntry{ae, "10.0.0.1", status, when, reason};
    };
    // Each status update runs the list's purge check, which must already see every transfer
    // the load resumes: nothing is published before the last answer, in whatever order they
    // come, and the resumes go first. A send cut off when the program stopped (1) goes again
    // with the failed ones; one the user cancelled waits for the user.
    f.store.dicomLoads[0](
        {}, {{a->id,
              {dest("P", 1), dest("F", 2), dest("N", 0), dest("C", 2, t1, QString("Cancelled"))}},
             {b->id, {dest("X", 3, t2), dest("Y", 3, t1), dest("Z", 2, t1, QString("refused"))}},
             {stranger->id, {dest("S", 0)}}});
    f.settle();
    f.store.exportLoads[0]({}, {{a->id, {1, t1, {}}}, {b->id, {3, t1, {}}}});
    f.settle();
    // Two of the three answers are in and nothing may be published yet, not even the resumes they
    // already call for.
    EXPECT_EQ(f.take(), Log{});
    f.store.statusLoads[0](
        {}, {{a->id, {2, t1, QString("why")}}, {b->id, {3, t2, {}}}, {stranger->id, {2, t2, {}}}});
    f.settle();

    // The queued exam goes to the upload again; the stranger is only listed.
    const std::string matchA = "match " + braced(a->id) + " ";
    const std::string matchB = "match " + braced(b->id) + " ";
    Log published = f.take();
    // Asserted before the sort, which relies on the entries at positions 1 to 4 existing.
    ASSERT_EQ(published.size(), 8u);
    // Sorts the four match entries alone. The ids are random, so whether a or b comes first
    // changes from run to run, while "queued" in front and the three status signals at the end
    // must hold their places.
    std::sort(published.begin() + 1, published.begin() + 5); // map order is id order
    // For a, P (1), F (2) and N (0) are sent again, while C is left because its reason is
    // "Cancelled". For b, the refused Z goes again, and X and Y with status 3 do not. The stranger
    // has exam status 2 and a destination at 0, yet causes neither "queued" nor "match"; it just
    // raises the exam and DICOM counts to 3.
    Log expected{"queued " + braced(a->id), matchA + "P 10.0.0.1", matchA + "F 10.0.0.1",
                 matchA + "N 10.0.0.1",     matchB + "Z 10.0.0.1", "examStatus 3",
                 "dicomStatus 3",           "exportStatus 2"};
    std::sort(expected.begin() + 1, expected.begin() + 5);
    EXPECT_EQ(published, expected);
    // The store answered with the reason "why"; the published entry keeps the status and time but
    // drops the reason.
    EXPECT_EQ(f.examStatus->at(a->id), (exam::StatusEntry{2, t1, boost::none}));
    // The four destinations of a become a single entry with status 0 and no valid time.
    EXPECT_EQ(f.dicomStatus->at(a->id).status, 0);
    EXPECT_FALSE(f.dicomStatus->at(a->id).dateTime.isValid());
    // b's destinations had 3 at t2, 3 at t1 and 2 at t1. The single entry shows 3 with the later
    // time t2, and names no server.
    EXPECT_EQ(f.dicomStatus->at(b->id), (dicom::StatusEntry{"", "", 3, t2, {}}));
    // An export stored as 1 is published as none, while 3 becomes succeeded.
    EXPECT_EQ(f.exportStatus->at(a->id), Status::none);
    EXPECT_EQ(f.exportStatus->at(b->id), Status::succeeded);
}

TEST(CompletedController, FailedOrEmptyLoadsPublishNothingMore) {
    const test::LogRecords fatal(log::Level::fatal);
    Fixture f;
    f.store.examLoads[0](QString("disk gone"), {});
    f.settle();
    // A failed load still replaces the list with an empty one, so the exams of a previous
    // directory do not stay visible. It asks for no statuses.
    EXPECT_EQ(f.take(), Log{"replace 0"});
    EXPECT_TRUE(f.store.statusLoads.empty());

    // No completed exams: the three loads still go out, and empty answers publish nothing.
    f.source.dir.set("/other");
    f.store.examLoads[1]({}, {});
    f.settle();
    EXPECT_EQ(f.take(), Log{"replace 0"});
    // The nested braces mean one request with an empty id list, not the absence of a request.
    ASSERT_EQ(f.store.statusIds, (std::vector<std::vector<QUuid>>{{}}));
    f.store.statusLoads[0]({}, {});
    f.store.dicomLoads[0]({}, {});
    f.store.exportLoads[0]({}, {});
    f.settle();
    EXPECT_EQ(f.take(), Log{});

    f.source.dir.set("/third");
    f.store.examLoads[2]({}, {entry(makeExam(), 3)});
    f.settle();
    f.take();
    // This answer carries both an error and a row. The error wins: the row is not published.
    f.store.statusLoads[1](QString("s"), {{QUuid::createUuid(), {3, {}, {}}}});
    f.store.dicomLoads[1](QString("d"), {});
    f.store.exportLoads[1](QString("e"), {});
    f.settle();
    EXPECT_EQ(f.take(), Log{});

    // A failed answer still counts: what the others of its load brought is published.
    f.source.dir.set("/fourth");
    const ExamPtr kept = makeExam();
    f.store.examLoads[3]({}, {entry(kept, 3)});
    f.settle();
    f.take();
    // Index 2 although this is the fourth exam load, since the first one failed and never asked
    // for statuses.
    f.store.statusLoads[2]({}, {{kept->id, {3, {}, {}}}});
    f.store.dicomLoads[2](QString("d2"), {});
    f.store.exportLoads[2]({}, {{kept->id, {3, {}, {}}}});
    f.settle();
    // The failed DICOM answer costs just its own signal; the exam and export maps still go out
    // once the third answer is in.
    EXPECT_EQ(f.take(), (Log{"examStatus 1", "exportStatus 1"}));
    EXPECT_EQ(fatal.texts(), (Log{"Error while trying to load exams: disk gone",
                                  "Error: s. Unable to retrieve the status for an exam.",
                                  "Error: d. Unable to retrieve the dicom status for an exam.",
                                  "Error: e. Unable to retrieve the export status for an exam.",
                                  "Error: d2. Unable to retrieve the dicom status for an exam."}));
}

TEST(CompletedController, AnswersOfAnEarlierDirectoryAreDropped) {
    Fixture f;
    const ExamPtr first = makeExam();
    const ExamPtr second = makeExam();
    f.source.dir.set("/second");
    // The second load starts at once, without waiting for the unanswered first one.
    ASSERT_EQ(f.store.examLoads.size(), 2u);
    f.store.examLoads[1]({}, {entry(second, 3)});
    // The older answer comes last, so a controller that simply took the latest arrival would show
    // the wrong directory.
    f.store.examLoads[0]({}, {entry(first, 3)});
    f.settle();
    EXPECT_EQ(f.take(), Log{"replace 1"});
    EXPECT_EQ(f.replaced, std::vector<ExamPtr>{second});
    // The dropped answer must not ask for statuses either; the one request belongs to the second
    // directory.
    ASSERT_EQ(f.store.statusLoads.size(), 1u);

    // A load overtaken by a directory change is dropped whole, with the answers of it that
    // came before; the next load publishes its own three answers alone.
    f.store.dicomLoads[0]({}, {{second->id, {dicom::StatusEntry{"AE", "10.0.0.1", 1, {}, {}}}}});
    f.settle();
    // The change comes when one of three answers is in. The two that follow would complete the set
    // if the controller still counted them for the old load.
    f.source.dir.set("/third");
    f.store.statusLoads[0]({}, {{second->id, {2, {}, {}}}});
    f.store.exportLoads[0]({}, {{second->id, {3, {}, {}}}});
    f.settle();
    // The dropped answers held exam status 2 and a DICOM status of 1, which would have caused a
    // resume had they been used.
    EXPECT_EQ(f.take(), Log{});
    const ExamPtr third = makeExam();
    f.store.examLoads[2]({}, {entry(third, 1)});
    f.settle();
    f.store.statusLoads[1]({}, {{third->id, {1, {}, {}}}});
    f.store.dicomLoads[1]({}, {});
    f.settle();
    // Just two answers of this load have come. If the overtaken load's answers were still counted,
    // the statuses would be published too early here.
    EXPECT_EQ(f.take(), Log{"replace 1"});
    f.store.exportLoads[1]({}, {});
    f.settle();
    // The empty DICOM and export answers give no signal. A "dicomStatus 1" here would be the
    // second exam's entry left over from the dropped load.
    EXPECT_EQ(f.take(), Log{"examStatus 1"});
}

TEST(CompletedController, OutcomesAreWrittenAndFailuresLogged) {
    const test::LogRecords fatal(log::Level::fatal);
    Fixture f;
    const QUuid id = QUuid::createUuid();
    f.controller.cloudSucceeded(id);
    // The exam status write is not overridden in ScriptedStore, so it needs a drain before its
    // call and answer can be checked.
    f.store.drain();
    const auto calls = f.store.callsOf("setExamStatus");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].examID, id);
    EXPECT_EQ(calls[0].status, 3);
    EXPECT_TRUE(calls[0].when.isValid());
    EXPECT_FALSE(calls[0].note);

    f.store.failNext("setExamStatus", "locked");
    f.controller.cloudSucceeded(id);
    f.store.drain();
    f.store.writeError = QString("full");
    f.controller.dicomSucceeded(id, "AE", "1.2.3.4");
    f.controller.exportSucceeded(id);
    const std::string text = id.toString().toStdString();
    // Neither text ends in " bad", so both writes carried a valid time and no reason.
    EXPECT_EQ(f.store.writes, (Log{"dicom " + text + " AE 1.2.3.4 3", "export " + text + " 3"}));
    const std::string exam = " for exam " + braced(id) + ". Error: ";
    EXPECT_EQ(fatal.texts(), (Log{"Failed to mark exam as uploaded" + exam + "locked",
                                  "Failed to mark exam as uploaded to DICOM" + exam + "full",
                                  "Failed to mark exam as exported" + exam + "full"}));
    f.settle();
    // Writing an outcome emits no signal, whether the store accepts or refuses it.
    EXPECT_EQ(f.take(), Log{});
}

// An uploaded or sent mark the store refused (a full disk) is asked of it again before each
// next load until the store confirms it, and a load reads it as stored: the stale marks the
// store still answers resume nothing, and the list shows the transfers as they ended.
TEST(CompletedController, AMarkTheStoreRefusedIsAskedAgainAndResumesNothing) {
    const test::LogRecords fatal(log::Level::fatal);
    Fixture f;
    const ExamPtr a = makeExam();
    // Needs both settings because the DICOM mark is refused through writeError and the exam mark
    // through failNext. It is called again before the next load so that the repeated marks are
    // refused too.
    const auto refuse = [&] {
        f.store.writeError = QString("full");
        f.store.failNext("setExamStatus", "full");
    };
    refuse();
    f.controller.dicomSucceeded(a->id, "P", "10.0.0.1");
    f.controller.cloudSucceeded(a->id);
    f.store.drain();
    f.settle();
    EXPECT_EQ(fatal.texts().size(), 2u);

    refuse();
    f.source.dir.set("/again");
    f.store.drain();
    const std::string sent = "dicom " + a->id.toString().toStdString() + " P 10.0.0.1 3";
    // Two identical texts: the original write and the one repeated by the directory change.
    EXPECT_EQ(f.store.writes, (Log{sent, sent}));
    const auto marks = f.store.callsOf("setExamStatus");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].status, 3);
    // The repeated mark carries the time of the original success, not the time of the retry.
    EXPECT_EQ(marks[1].when, marks[0].when);
    // The store answers what it held before.
    ASSERT_EQ(f.store.examLoads.size(), 2u);
    // The stale answers are exam status 2 here and below, and DICOM status 1 for the same server
    // the mark named. Taken as they are, they would produce "queued" and "match" entries.
    f.store.examLoads[1]({}, {entry(a, 2)});
    f.settle();
    f.store.statusLoads[0]({}, {{a->id, {2, {}, {}}}});
    f.store.dicomLoads[0]({}, {{a->id, {{"P", "10.0.0.1", 1, {}, {}}}}});
    f.store.exportLoads[0]({}, {});
    f.settle();
    EXPECT_EQ(f.take(), (Log{"replace 1", "examStatus 1", "dicomStatus 1"}));
    ASSERT_TRUE(f.examStatus && f.dicomStatus);
    // The remembered marks override the stored values: the exam shows 3 instead of 2, and the
    // DICOM entry below shows 3 instead of 1.
    EXPECT_EQ(f.examStatus->at(a->id).status, 3);
    EXPECT_EQ(f.dicomStatus->at(a->id).status, 3);

    // Once the store took them, they are not asked again.
    f.store.writeError = boost::none;
    // This change repeats both marks once more and the store accepts them, so the next change must
    // not write again.
    f.source.dir.set("/third");
    f.store.drain();
    f.settle();
    f.source.dir.set("/fourth");
    f.store.drain();
    // Three writes of each kind: the original, the refused repeat and the accepted repeat. The
    // fourth directory adds none.
    EXPECT_EQ(f.store.writes, (Log{sent, sent, sent}));
    EXPECT_EQ(f.store.callsOf("setExamStatus").size(), 3u);
}

TEST(CompletedController, OnlyExamsTheStoreDeletedAreReported) {
    const test::LogRecords info(log::Level::info);
    const test::LogRecords error(log::Level::error);
    Fixture f;
    const QUuid kept = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    // Set before the call, so the failure hits the first id in the list, kept.
    f.store.failNext("deleteExam", "in use");
    f.controller.deleteSelectedExams({kept, gone});
    ASSERT_TRUE(test::processUntil([&] { return !f.log.empty(); }));
    f.store.drain();
    f.settle();
    // The failure of the first deletion does not stop the second, and just the deleted exam is
    // signalled.
    EXPECT_EQ(f.take(), Log{"deleted " + braced(gone)});
    // The info line is written for both exams, including the one whose deletion fails.
    EXPECT_EQ(info.texts(), (Log{"Deleting selected exam " + braced(kept),
                                 "Deleting selected exam " + braced(gone)}));
    EXPECT_EQ(error.texts(), Log{"Failed to delete exam " + braced(kept) + ": in use"});
}

TEST(CompletedController, DeleteAnswersAfterTheControllerWentAreDropped) {
    const test::LogRecords error(log::Level::error);
    // Built without the Fixture because the controller has to be destroyed while the queue, store
    // and source it was given live on.
    QObject anchor;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
    ScriptedStore store;
    DirSource source("/patients");
    auto controller = std::make_unique<CompletedController>(source.dir, queue, &store);
    // Held before the deletions are requested, so that their answers are still outstanding when
    // the controller is destroyed.
    store.hold();
    store.failNext("deleteExam", "in use");
    controller->deleteSelectedExams({QUuid::createUuid(), QUuid::createUuid()});
    controller.reset();

    // One failure and one success arrive for a controller that is gone.
    store.release();
    store.drain();
    bool done = false;
    // The same marker technique as in settle: once it has run, answers posted before it have been
    // handled.
    queue->post([&] { done = true; });
    ASSERT_TRUE(test::processUntil([&] { return done; }));
    // Dropping an answer includes its log line: the failed deletion leaves no error record either.
    EXPECT_EQ(error.texts(), Log{});
}

} // namespace
} // namespace qov::upload

#include "CompletedControllerTest.moc"
