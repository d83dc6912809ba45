// The completed-exams list: status codes, selection and its flags, actions, the change of
// user and the purge of uploaded exams.

#include "gui/upload/CompletedModel.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

// Gives the user property a QObject that carries its change signal. The model is handed the
// property itself, so a later set() on it is how a test plays a change of user.
class UserSource : public QObject {
    Q_OBJECT
public:
    explicit UserSource(cloud::UserPtr value) : user(this, &UserSource::userChanged, value) {}
    PropertyQt<cloud::UserPtr> user;
Q_SIGNALS:
    void userChanged(cloud::UserPtr user);
};

const QDateTime day1(QDate(2026, 5, 1), QTime(8, 0));

// The two institutions differ in what they restrict: 12 takes its purge interval and cloud
// permission from the arguments, 13 forbids local export. A test picks the policy it needs through
// the institution of its exams. With no interval given, exams of 12 fall under the model's general
// one.
cloud::UserPtr makeUser(boost::optional<std::int32_t> purgeOf12 = boost::none,
                        bool cloudOf12 = true) {
    auto user = std::make_shared<cloud::UserInfo>();
    cloud::InstitutionInfo twelve;
    twelve.id = 12;
    twelve.purge_interval_sec = purgeOf12;
    twelve.can_upload_exam = cloudOf12;
    cloud::InstitutionInfo thirteen;
    thirteen.id = 13;
    thirteen.allow_local_export = false;
    user->institutionroles = {twelve, thirteen};
    return user;
}

// Builds an exam with a single session, which carries the start time and the institution. The day
// offset moves the start for sorting; without an institution the general purge interval applies.
ExamPtr makeExam(cloud::MaybeID institution = boost::none, int day = 0) {
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam::Session session;
    session.id = QUuid::createUuid();
    session.start = day1.addDays(day);
    session.institutionID = institution;
    exam->sessions.push_back(session);
    return exam;
}

using R = CompletedRoles;
using Log = std::vector<std::string>;

// Wires the model to stubs for the delete question, the interval question, the server list and the
// clock, and turns its signals into short texts in one log, so a test can compare their order as
// well as their content. The default interval of 864000 seconds is 10 days. The source is declared
// before the model, which receives its property, and the testers after the model, so that they are
// destroyed first.
struct Fixture {
    explicit Fixture(int interval = 864000, cloud::UserPtr user = makeUser())
        : source(std::move(user)),
          model(
              [this] {
                  // Counting the questions lets a test tell an action that was refused before
                  // asking from one the user declined.
                  ++deleteAsks;
                  return deleteAnswer;
              },
              [this](const ConfirmMessage& m) {
                  // Keeps the message for inspection and agrees, so canSetPurgeInterval returns
                  // true after asking.
                  asked.push_back(m);
                  return true;
              },
              source.user,
              [](const cloud::MaybeID& id) {
                  // A text stands for the server list, so a test can read from it which
                  // institution the model asked for, as in "servers 12".
                  return id ? QVariant(QString("servers %1").arg(*id)) : QVariant("servers -");
              },
              interval, nullptr, [this] { return now; }) {
        using M = CompletedModel;
        // The bool tells whether any row is selected, not how many; going from two selected rows
        // to one logs "selected 1" again.
        QObject::connect(&model, &M::selectedCountChanged,
                         [this](bool any) { log.push_back(any ? "selected 1" : "selected 0"); });
        QObject::connect(&model, &M::deleteAvailableChanged,
                         [this](bool v) { log.push_back(v ? "delete 1" : "delete 0"); });
        QObject::connect(&model, &M::cloudAvailableChanged,
                         [this](bool v) { log.push_back(v ? "cloud 1" : "cloud 0"); });
        QObject::connect(&model, &M::exportAvailableChanged,
                         [this](bool v) { log.push_back(v ? "export 1" : "export 0"); });
        QObject::connect(&model, &M::selectedDicomListChanged, [this](const QVariant& v) {
            log.push_back("dicomList " + (v.isValid() ? v.toString().toStdString() : "-"));
        });
        QObject::connect(&model, &M::deleteExams, [this](const std::vector<QUuid>& ids) {
            log.push_back("deleteExams " + std::to_string(ids.size()));
            deleted = ids;
        });
        QObject::connect(&model, &M::cloudUpload,
                         [this](ExamPtr) { log.push_back("cloudUpload"); });
        QObject::connect(&model, &M::dicomUpload, [this](ExamPtr, int server) {
            log.push_back("dicomUpload " + std::to_string(server));
        });
        QObject::connect(&model, &M::mediaExport,
                         [this](const std::vector<ExamPtr>& e, process::ExportFormat f) {
                             log.push_back("mediaExport " + std::to_string(e.size()) + " " +
                                           std::to_string(static_cast<int>(f)));
                         });
        QObject::connect(&model, &M::examAdded, [this](ExamPtr) { log.push_back("added"); });
    }

    // Empties the log while returning it, so each expectation covers only what happened since the
    // previous take().
    std::vector<std::string> take() { return std::exchange(log, {}); }
    // Looks the row up by exam id, because positions shift when exams are purged or deleted. A
    // missing exam gives the text "no row", which converts to 0 as a number and to a null id, so
    // absence is best tested through the examID role.
    QVariant at(const ExamPtr& exam, R role) const {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (index.data(257).toUuid() == exam->id) {
                return index.data(static_cast<int>(role));
            }
        }
        return QVariant("no row");
    }
    // Reports a single exam per call. The tests send several such maps in a row and rely on exams
    // absent from a map keeping the status and date they had.
    void cloudCode(const ExamPtr& exam, int code, const QDateTime& when) {
        model.updateExamStatus(std::make_shared<const std::map<QUuid, exam::StatusEntry>>(
            std::map<QUuid, exam::StatusEntry>{{exam->id, {code, when, {}}}}));
    }
    // The DICOM status is passed in the list's own scale, where 3 is a success, while cloudCode()
    // sends a code that the model first translates.
    void dicomStatus(const ExamPtr& exam, int status, const QDateTime& when) {
        model.updateDicomStatus(std::make_shared<const std::map<QUuid, dicom::StatusEntry>>(
            std::map<QUuid, dicom::StatusEntry>{{exam->id, {"", "", status, when, {}}}}));
    }

    // The model reads the time through a callback to this field, so moving it moves the purge
    // deadlines without waiting. Changing it triggers nothing by itself; a check has to follow.
    QDateTime now = day1;
    bool deleteAnswer = true;
    int deleteAsks = 0;
    std::vector<ConfirmMessage> asked;
    UserSource source;
    CompletedModel model;
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&model);
    std::unique_ptr<QAbstractItemModelTester> sortedTester = test::checkModel(model.sortedProxy());
    std::vector<std::string> log;
    std::vector<QUuid> deleted;
};

// Code 3 becomes status 3, a success; 4 and 6 become 2, a failure; 5 becomes 1, in progress; the
// remaining codes show as 0. The interval of -1 turns the purge off, so the success at code 3
// cannot remove the row halfway through the loop.
TEST(CompletedModel, CloudCodesMapToTheListStatus) {
    Fixture f(-1);
    const ExamPtr exam = makeExam();
    f.model.replaceExams({exam});
    // Indexed by the cloud code: expected[4] is 2, for example.
    const int expected[] = {0, 0, 0, 3, 2, 1, 2, 0};
    for (int code = 7; code >= 0; --code) {
        f.cloudCode(exam, code, day1);
        EXPECT_EQ(f.at(exam, R::cloudUploadStatus).toInt(), expected[code]) << code;
    }
    // A value outside the status list is kept but shown as -1.
    f.dicomStatus(exam, 9, day1);
    EXPECT_EQ(f.at(exam, R::dicomUploadStatus).toInt(), -1);
}

// Follows two exams through adding, sorting and the status steps, checking that a step signals
// only real changes and only for the row concerned.
TEST(CompletedModel, RowsStatusStepAndSortedView) {
    Fixture f(-1);
    const ExamPtr older = makeExam(12, 0);
    const ExamPtr newer = makeExam(13, 2);
    f.model.replaceExams({older, newer});
    f.take();
    // Adding an exam that is already listed, or a null one, still announces examAdded, so
    // receivers have to cope with both.
    f.model.addExam(older);
    EXPECT_EQ(f.take(), Log{"added"});
    EXPECT_EQ(f.model.rowCount(), 2);
    f.model.addExam(nullptr);
    EXPECT_EQ(f.take(), Log{"added"});

    auto* sorted = f.model.sortedProxy();
    // The older exam was given first, yet the proxy puts the later start on top.
    EXPECT_EQ(sorted->index(0, 0).data(257).toUuid(), newer->id);
    EXPECT_EQ(f.at(older, R::dicomListModel).toString(), "servers 12");
    EXPECT_FALSE(f.at(older, R::allowCloud).isNull());
    // Role 271 yields no value although 272 is in use, so the role numbers cannot be taken as an
    // unbroken run.
    EXPECT_FALSE(f.model.index(0, 0).data(271).isValid());
    EXPECT_EQ(f.model.roleNames().value(272), "dicomListModel");
    EXPECT_NE(f.at(older, R::imageList).value<QObject*>(), nullptr);

    test::SignalLog rows(&f.model);
    // 264 is the cloud status; 267 and 268 are the purge roles, which depend on the upload date
    // and are reported here even with the purge turned off.
    f.model.cloudSucceeded(older->id);
    EXPECT_EQ(rows.take(), QStringList{"change 0 [264,267,268]"});
    // Repeating the success changes nothing and stays silent, and progress for an id that is not
    // listed is ignored.
    f.model.cloudSucceeded(older->id);
    f.model.cloudProgress(QUuid::createUuid());
    EXPECT_EQ(rows.take(), QStringList{});

    // A second request for a row already in progress re-emits without a change.
    f.model.cloudUploadExam(newer->id);
    f.model.cloudUploadExam(newer->id);
    EXPECT_EQ(rows.take(), QStringList{"change 1 [264]"});
    EXPECT_EQ(f.take(), (Log{"cloudUpload", "cloudUpload"}));
    EXPECT_TRUE(f.model.isExamUploading(newer->id));

    // A server that cannot be found counts as a failed DICOM upload, status 2.
    f.model.onServerNotFound(older);
    EXPECT_EQ(f.at(older, R::dicomUploadStatus).toInt(), 2);
}

// Each availability flag holds as long as no selected row speaks against it: cloud and export
// follow the institution's policy, delete follows whether a selected row is busy. A flag signals
// only when its value flips, and the order within a refresh is count, flags, server list.
TEST(CompletedModel, SelectionFlagsAndDicomList) {
    Fixture f(-1);
    const ExamPtr a = makeExam(12);
    const ExamPtr b = makeExam(13);
    const ExamPtr c = makeExam(12);
    f.model.replaceExams({a, b, c});
    // The first refresh computes the flags: nothing selected gives all three true.
    EXPECT_EQ(f.take(), (Log{"cloud 1", "export 1", "delete 1"}));
    EXPECT_EQ(f.model.selectedCount(), 0);

    f.model.toggleSelect(a->id);
    EXPECT_EQ(f.take(), (Log{"selected 1", "dicomList servers 12"}));
    // Institution 13 forbids export, so that flag drops. With exams of 12 and 13 selected together
    // there is no common server list, and the variant becomes invalid.
    f.model.toggleSelect(b->id);
    // The count signal says whether any row is selected, at every change of the count.
    EXPECT_EQ(f.take(), (Log{"selected 1", "export 0", "dicomList -"}));
    EXPECT_FALSE(f.model.selectedDicomList().isValid());
    // Only the exam of 13 remains, so its server list comes back. Export stays unavailable and
    // therefore gives no signal.
    f.model.toggleSelect(a->id);
    EXPECT_EQ(f.take(), (Log{"selected 1", "dicomList servers 13"}));
    EXPECT_EQ(f.model.selectedCount(), 1);

    f.model.toggleSelect(c->id);
    f.take();
    // Progress on a selected row makes it busy, which alone is enough to withdraw delete for the
    // whole selection.
    f.model.cloudProgress(c->id);
    EXPECT_EQ(f.take(), Log{"delete 0"});
    // Busy rows are neither asked about nor deleted.
    f.model.deleteSelectedExams();
    // Only the idle exam is passed on. The signal is a request: the row stays listed and selected
    // until onExamDeleted() reports the deletion, so no refresh appears in the log.
    EXPECT_EQ(f.take(), Log{"deleteExams 1"});
    EXPECT_EQ(f.deleted, std::vector<QUuid>{b->id});
    // A busy exam is turned away before the question, so the count of questions stays at 1. The
    // same holds below, when the busy exam is the whole selection.
    f.model.deleteExam(c->id);
    EXPECT_EQ(f.deleteAsks, 1);
    f.model.toggleSelect(b->id);
    f.take();
    f.model.deleteSelectedExams();
    EXPECT_EQ(f.deleteAsks, 1);
    EXPECT_EQ(f.take(), Log{});

    // When the user declines, no request goes out.
    f.deleteAnswer = false;
    f.model.deleteExam(a->id);
    EXPECT_EQ(f.take(), Log{});

    // Removing the selected row refreshes; removing another one does not.
    f.model.onExamDeleted(a->id);
    EXPECT_EQ(f.take(), Log{});
    // The busy exam was the last one selected. With an empty selection nothing blocks deletion any
    // more, so delete becomes available again.
    f.model.onExamDeleted(c->id);
    EXPECT_EQ(f.take(), (Log{"selected 0", "dicomList -", "delete 1"}));
    EXPECT_EQ(f.model.selectedCount(), 0);
}

// Covers how each action treats a selection of two exams where one may not be exported: export
// leaves that exam out, DICOM upload takes both.
TEST(CompletedModel, ActionsOnSelectionAndFormats) {
    Fixture f(-1);
    const ExamPtr a = makeExam(12);
    const ExamPtr noExport = makeExam(13);
    f.model.replaceExams({a, noExport});
    f.model.toggleSelect(a->id);
    f.model.toggleSelect(noExport->id);
    f.take();

    // 7 and -1 lie outside the export formats. The number is checked before anything else happens,
    // so there is neither a signal nor a change of status.
    f.model.mediaExportExam(a->id, 7);
    f.model.mediaExportSelectedExams(-1);
    EXPECT_EQ(f.take(), Log{});
    EXPECT_EQ(f.at(a, R::mediaExportStatus).toInt(), 0);

    // Two exams are selected but one is exported, because institution 13 does not allow it. The
    // exams left out keep status 0.
    f.model.mediaExportSelectedExams(2);
    // Actions leave the selection flags alone.
    EXPECT_EQ(f.take(), (Log{"mediaExport 1 2"}));
    EXPECT_EQ(f.at(noExport, R::mediaExportStatus).toInt(), 0);
    // Export sends one signal for the whole list, DICOM upload one per exam, each with the chosen
    // server.
    f.model.dicomUploadSelectedExams(5);
    EXPECT_EQ(f.take(), (Log{"dicomUpload 5", "dicomUpload 5"}));
    EXPECT_EQ(f.at(noExport, R::dicomUploadStatus).toInt(), 1);
    f.model.openExam(a->id);
}

// Receivers on other threads, or connected by name, get the list's actions: the arguments'
// types are declared to Qt and registered under their names once the list exists.
TEST(CompletedModel, ActionsCrossQueuedConnections) {
    Fixture f(-1);
    const ExamPtr a = makeExam(12);
    f.model.replaceExams({a});
    // A spy looks up the argument types when it is created, and they are registered by the list,
    // so the spies have to come after the fixture.
    QSignalSpy deletions(&f.model, &CompletedModel::deleteExams);
    QSignalSpy exports(&f.model, &CompletedModel::mediaExport);
    QObject receiver;
    std::vector<QUuid> deleted;
    std::vector<ExamPtr> exported;
    // -1 is no format, so a value of 0 or more later shows that the queued export has arrived.
    int format = -1;
    QObject::connect(
        &f.model, &CompletedModel::deleteExams, &receiver,
        [&](const std::vector<QUuid>& ids) { deleted = ids; }, Qt::QueuedConnection);
    QObject::connect(
        &f.model, &CompletedModel::mediaExport, &receiver,
        [&](const std::vector<ExamPtr>& exams, process::ExportFormat chosen) {
            exported = exams;
            format = static_cast<int>(chosen);
        },
        Qt::QueuedConnection);
    f.model.deleteExam(a->id);
    f.model.mediaExportExam(a->id, 2);
    // A queued slot runs only from the event loop, so nothing has been delivered yet. An argument
    // type unknown to Qt would never arrive, and the wait below would time out.
    EXPECT_TRUE(deleted.empty());
    ASSERT_TRUE(test::processUntil([&] { return !deleted.empty() && format >= 0; }));
    EXPECT_EQ(deleted, std::vector<QUuid>{a->id});
    EXPECT_EQ(exported, std::vector<ExamPtr>{a});
    EXPECT_EQ(format, 2);
    ASSERT_EQ(deletions.count(), 1);
    // Reading the recorded variants back by type shows that the whole list travelled in them and
    // not just a notification.
    EXPECT_EQ(deletions.at(0).at(0).value<std::vector<QUuid>>(), std::vector<QUuid>{a->id});
    ASSERT_EQ(exports.count(), 1);
    EXPECT_EQ(exports.at(0).at(0).value<std::vector<ExamPtr>>(), std::vector<ExamPtr>{a});
    EXPECT_EQ(exports.at(0).at(1).value<process::ExportFormat>(), process::ExportFormat(2));
}

// Starts without a user, so the rows first carry the policies that hold for nobody, and then
// brings in a user who restricts both institutions.
TEST(CompletedModel, NewUserUpdatesPoliciesOfTheRows) {
    Fixture f(864000, nullptr);
    const ExamPtr a = makeExam(12);
    const ExamPtr b = makeExam(13);
    f.model.replaceExams({a, b});
    f.model.toggleSelect(a->id);
    f.model.toggleSelect(b->id);
    f.take();
    test::SignalLog rows(&f.model);
    // Each row reports only what its institution changes: 12 brings the purge interval of -1 and
    // the cloud ban, so its purge roles and 269 change; 13 only bans export, which is 270.
    f.source.user.set(makeUser(-1, false));
    EXPECT_EQ(rows.take(), (QStringList{"change 0 [267,268,269]", "change 1 [270]"}));
    // Only the two availability flags follow a new user.
    EXPECT_EQ(f.take(), (Log{"cloud 0", "export 0"}));
    EXPECT_FALSE(f.at(a, R::allowCloud).toBool());
    // This is a new user object with equal content. The rows compare policies by value, so they
    // stay silent.
    f.source.user.set(makeUser(-1, false));
    EXPECT_EQ(rows.take(), QStringList{});
}

// With an interval of 0 an exam is due the moment it is uploaded. Three exams are kept for
// different reasons: an export to media is no upload, a failed upload sets no date, and an
// institution's -1 overrides the general interval.
TEST(CompletedModel, PurgeAfterTheIntervalFromTheFirstUpload) {
    // Has to exist before the purge, since it collects the messages logged during its lifetime.
    const test::LogRecords info(log::Level::info);
    Fixture f(0);
    const ExamPtr uploaded = makeExam();
    const ExamPtr exportedOnly = makeExam();
    const ExamPtr failedUpload = makeExam();
    const ExamPtr keptByInstitution = makeExam(12);
    // Set before the exams are listed, so institution 12 already has its -1 when the first check
    // runs.
    f.source.user.set(makeUser(-1));
    f.model.replaceExams({uploaded, exportedOnly, failedUpload, keptByInstitution});
    f.take();
    f.model.mediaSucceeded(exportedOnly->id);
    f.cloudCode(failedUpload, 4, day1);
    f.model.cloudSucceeded(keptByInstitution->id);
    EXPECT_EQ(f.take(), Log{});
    EXPECT_EQ(f.at(keptByInstitution, R::timeLeftToPurge).toInt(), -1);
    EXPECT_FALSE(f.at(keptByInstitution, R::willBePurged).toBool());

    // Reporting the success runs the purge check itself. Unlike a deletion by the user, the purge
    // asks nothing and takes the row out at once, leaving 3.
    f.model.cloudSucceeded(uploaded->id);
    EXPECT_EQ(f.take(), Log{"deleteExams 1"});
    EXPECT_EQ(f.deleted, std::vector<QUuid>{uploaded->id});
    EXPECT_EQ(f.model.rowCount(), 3);
    EXPECT_EQ(info.texts(), Log{"Purging exam " + uploaded->id.toByteArray().toStdString() +
                                " that was uploaded on 2026-05-01T08:00:00"});
}

// Each transfer of an exam, from its ask to its end, keeps the exam from the purge; the
// first check after the last of them ends purges it. What the list shows keeps its meaning.
TEST(CompletedModel, TransfersOfAnExamHoldItsPurgeUntilTheLastEnds) {
    // With an interval of 0 only the open transfers can hold the exam back.
    Fixture f(0);
    const ExamPtr exam = makeExam();
    const ExamPtr other = makeExam();
    // Each transfer has its own id, so the cloud and the DICOM transfer of the same exam are held
    // and released separately.
    const QUuid cloud = QUuid::createUuid();
    const QUuid dicom = QUuid::createUuid();
    // The end-of-exam upload is asked for before the exam is listed.
    f.model.transferBegun(cloud, exam->id);
    f.model.replaceExams({exam, other});
    f.model.transferBegun(dicom, exam->id);
    f.take();

    // This success makes the exam due, but both transfers are still open. The other exam's success
    // runs a check over the list, and that check passes over the held exam and purges only the
    // other.
    f.model.dicomSucceeded(exam->id);
    f.model.cloudSucceeded(other->id);
    EXPECT_EQ(f.take(), Log{"deleteExams 1"});
    EXPECT_EQ(f.deleted, std::vector<QUuid>{other->id});
    // The hold delays only the deletion; the list still shows the exam as due, with no time left.
    EXPECT_TRUE(f.at(exam, R::willBePurged).toBool());
    EXPECT_EQ(f.at(exam, R::timeLeftToPurge).toDouble(), 0.0);

    // One of the two holds is released. The unknown id releases nothing, so the check on becoming
    // active still finds the cloud transfer open.
    f.model.transferEnded(dicom, exam->id);
    f.model.transferEnded(QUuid::createUuid(), exam->id); // not one of its transfers
    f.model.appStartResume(Qt::ApplicationActive);
    EXPECT_EQ(f.take(), Log{});

    // The end is no check itself; the next one purges.
    f.model.transferEnded(cloud, exam->id);
    EXPECT_EQ(f.take(), Log{});
    f.model.appStartResume(Qt::ApplicationActive);
    EXPECT_EQ(f.take(), Log{"deleteExams 1"});
    EXPECT_EQ(f.deleted, std::vector<QUuid>{exam->id});
}

// A purge can take away a selected row without any action by the user, so the selection has to be
// refreshed as part of it.
TEST(CompletedModel, APurgedSelectedExamLeavesTheSelection) {
    Fixture f(0);
    const ExamPtr uploaded = makeExam(12);
    const ExamPtr other = makeExam(13);
    f.model.replaceExams({uploaded, other});
    f.model.toggleSelect(uploaded->id);
    f.model.toggleSelect(other->id);
    f.take();

    // The selection drops from two exams to one. The mix of institutions 12 and 13 is gone with
    // it, so a server list becomes valid again; the refresh follows the deletion request.
    f.model.cloudSucceeded(uploaded->id);
    // The count and the servers list now follow the one selected exam that is left.
    EXPECT_EQ(f.take(), (Log{"deleteExams 1", "selected 1", "dicomList servers 13"}));
    EXPECT_EQ(f.model.selectedCount(), 1);
    EXPECT_EQ(f.model.selectedDicomList().toString(), "servers 13");
}

// The interval of 10 days runs from the earliest successful upload of either kind, whatever order
// the reports arrive in.
TEST(CompletedModel, UploadDateIsTheEarliestSuccess) {
    Fixture f(10 * 86400);
    const ExamPtr exam = makeExam();
    f.model.replaceExams({exam});
    // Three days after the cloud upload, 10 - 3 = 7 days are left; counting from the later DICOM
    // upload would give 10.
    f.now = day1.addDays(3);
    f.cloudCode(exam, 3, day1);
    f.dicomStatus(exam, 3, day1.addDays(3));
    EXPECT_DOUBLE_EQ(f.at(exam, R::timeLeftToPurge).toDouble(), 7.0);
    // A later report of an earlier success moves the date back.
    f.dicomStatus(exam, 0, {});
    f.cloudCode(exam, 0, {});
    f.dicomStatus(exam, 3, day1.addDays(3));
    f.cloudCode(exam, 3, day1);
    EXPECT_DOUBLE_EQ(f.at(exam, R::timeLeftToPurge).toDouble(), 7.0);
    // One second short of the deadline, a check on becoming active must still keep the exam.
    f.now = day1.addDays(10).addSecs(-1);
    f.model.appStartResume(Qt::ApplicationActive);
    f.model.appStartResume(Qt::ApplicationSuspended);
    EXPECT_EQ(f.model.rowCount(), 1);
    // The deadline is reached exactly. Going into suspension is no check, so the exam survives
    // that call and is purged only on the next activation.
    f.now = day1.addDays(10);
    f.model.appStartResume(Qt::ApplicationSuspended);
    EXPECT_EQ(f.model.rowCount(), 1);
    f.model.appStartResume(Qt::ApplicationActive);
    EXPECT_EQ(f.model.rowCount(), 0);

    // Never, and nothing without a user.
    Fixture never(-1);
    never.model.replaceExams({exam});
    never.model.cloudSucceeded(exam->id);
    never.now = day1.addDays(400);
    never.model.appStartResume(Qt::ApplicationActive);
    EXPECT_EQ(never.model.rowCount(), 1);
    EXPECT_EQ(never.at(exam, R::timeLeftToPurge).toInt(), -1);
    EXPECT_TRUE(never.model.canSetPurgeInterval(-1));
    EXPECT_TRUE(never.asked.empty());

    // Without a user nothing is purged even at an interval of 0, and a change of the interval is
    // refused.
    Fixture nobody(0, nullptr);
    nobody.model.replaceExams({exam});
    nobody.model.cloudSucceeded(exam->id);
    EXPECT_EQ(nobody.model.rowCount(), 1);
    EXPECT_FALSE(nobody.model.canSetPurgeInterval(-1));
}

/// The process's time zone for a scope; the C library and Qt read TZ at each conversion.
class ZoneScope {
public:
    // The old value is read in the initialiser list, before qputenv replaces it. tzset makes the C
    // library take up the new zone.
    explicit ZoneScope(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts the environment back as it was, so tests that run later in the same process see their
    // usual zone.
    ~ZoneScope() {
        if (had_) {
            qputenv("TZ", saved_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the zone a second time, at the end of its own life.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    // Tells a variable that was not set from one set to an empty text, as qgetenv returns an empty
    // array for both.
    bool had_;
    QByteArray saved_;
};

// Uploads around the deadline in zones whose clock reading is far from the instant: every
// row is decided by its instant, counted in whole seconds as before.
TEST(CompletedModel, PurgeDeadlineHoldsInEveryZone) {
    constexpr qint64 hour = 3600 * 1000LL;
    struct Case {
        // Milliseconds from the deadline to the upload: a negative offset means uploaded earlier,
        // hence due.
        qint64 fromDeadline;
        bool purged;
    };
    // An upload 1 ms after the deadline has an age of 863999.999 s, which counts as 863999 whole
    // seconds, below the 864000 needed, so it is kept. The offsets of 6 and 20 hours lie on both
    // sides of the zone shifts, where comparing clock readings would go wrong.
    const Case cases[] = {{-30 * 24 * hour, true},
                          {-20 * hour, true},
                          {-6 * hour, true},
                          {-1000, true},
                          {0, true},
                          {1, false},
                          {999, false},
                          {6 * hour, false},
                          {20 * hour, false},
                          {30 * 24 * hour, false}};
    // In this notation the sign is reversed: EAST-14 is 14 hours ahead of UTC and WEST+12 is 12
    // hours behind.
    for (const char* zone : {"UTC0", "EAST-14", "WEST+12"}) {
        // Comes before the fixture, so the times are set up and compared within the zone, and is
        // destroyed after it.
        const ZoneScope scope(zone);
        Fixture f(10 * 86400);
        // An upload at this moment is exactly 10 days old now, which is the first age that is
        // purged.
        const QDateTime deadline = f.now.addDays(-10);
        std::vector<ExamPtr> exams;
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            exams.push_back(makeExam());
        }
        f.model.replaceExams(exams);
        for (std::size_t k = 0; k < exams.size(); ++k) {
            f.cloudCode(exams[k], 3, deadline.addMSecs(cases[k].fromDeadline));
        }
        f.model.appStartResume(Qt::ApplicationActive);
        for (std::size_t k = 0; k < exams.size(); ++k) {
            // For a purged exam at() returns "no row", whose id is null and so differs from the
            // exam's.
            const bool kept = f.at(exams[k], R::examID).toUuid() == exams[k]->id;
            EXPECT_EQ(kept, !cases[k].purged) << zone << " " << cases[k].fromDeadline;
        }
        // Exam 7 was uploaded 6 hours after the deadline, so 6 / 24 = 0.25 days are left.
        EXPECT_DOUBLE_EQ(f.at(exams[7], R::timeLeftToPurge).toDouble(), 0.25) << zone;
    }
}

// canSetPurgeInterval() works out what a new interval would delete, asks only if that is
// something, and leaves the change to setPurgeTimeInterval().
TEST(CompletedModel, PurgeIntervalChangeIsConfirmedWithCounts) {
    Fixture f(30 * 86400);
    const ExamPtr a = makeExam();
    const ExamPtr b = makeExam();
    const ExamPtr c = makeExam();
    const ExamPtr institution = makeExam(12);
    f.source.user.set(makeUser(5));
    f.model.replaceExams({a, b, c, institution});
    f.now = day1;
    // At 10 days, the exams uploaded 11 days ago, one by cloud and one by DICOM, are overdue and
    // make the 2 deleted immediately. The third is 9.5 days old and has half a day left, which
    // makes the 1 within a day.
    f.cloudCode(a, 3, day1.addDays(-11));
    f.dicomStatus(b, 3, day1.addDays(-11));
    f.cloudCode(c, 3, day1.addSecs(-(9 * 86400 + 43200)));
    f.cloudCode(institution, 3, day1.addDays(-1)); // due under its own 5 s, not counted
    // The institution's exam was a day old against its 5 seconds, so the report of its upload
    // already purged it.
    EXPECT_EQ(f.model.rowCount(), 3);

    EXPECT_TRUE(f.model.canSetPurgeInterval(864000));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].text, "2 exam(s) will be deleted immediately.\n"
                               "1 exam(s) will be deleted within a day.\n\n"
                               "Are you sure you want to change the purge interval?");
    EXPECT_TRUE(f.asked[0].secondText.isEmpty());
    EXPECT_EQ(f.model.rowCount(), 3); // the check changes nothing

    // At 100 days no exam is due or close to it, so the answer is yes without another message.
    EXPECT_TRUE(f.model.canSetPurgeInterval(100 * 86400));
    EXPECT_EQ(f.asked.size(), 1u);

    test::SignalLog rows(&f.model);
    // The overdue exams go one at a time. After the first removal the second has moved up to row
    // 0, so both log "remove 0"; the remaining exam then has a new time left.
    f.model.setPurgeTimeInterval(864000);
    EXPECT_EQ(rows.take(), (QStringList{"remove 0", "remove 0", "change 0 [268,267]"}));
}

} // namespace
} // namespace qov::upload

#include "CompletedModelTest.moc"
