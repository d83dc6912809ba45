// One device, two accounts: what one user leaves moving at a sign-out (a cloud upload, a
// DICOM send, the exam in progress) stays that user's. Users sign in and out through the
// validator; the cloud peer hands each its own token and DICOM servers.

#include "tools/approot/FolderStore.h"
#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/StorageServer.h"
#include "tools/approot/tests/RoadStages.h"
#include "tools/cloudpeer/CloudPeer.h"
#include "tools/examstore/ExamStore.h"

#include "core/testsupport/LogRecords.h"

#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/Resume.h"
#include "gui/upload/CompletedModel.h"
#include "gui/workflow/AutoSelect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace qov::approot {
namespace {

/// Runs the event loop until `done`, with room for a sign-in and an upload on a loaded machine.
bool settles(const std::function<bool()>& done) {
    return stages::settles(done, 30000);
}

/// Runs the event loop for `count` periods of the upload's tick, counted by a timer of that
/// period: the window in which a queued upload would have gone out.
bool ticks(int count, int periodMs) {
    QTimer timer;
    int seen = 0;
    QObject::connect(&timer, &QTimer::timeout, [&seen] { ++seen; });
    timer.start(periodMs);
    return settles([&] { return seen >= count; });
}

/// The exams a new store over the user's patient folder reads, whatever their status.
std::vector<patient::ExamEntry> storedExams(const QString& folder) {
    std::vector<patient::ExamEntry> found;
    {
        examstore::ExamStore store(folder);
        store.loadExams({0, 1, 2, 3, 4, 5, 6}, [&found](const patient::MaybeError&,
                                                        std::vector<patient::ExamEntry> exams) {
            found = std::move(exams);
        });
        // The store answers what it was asked before it goes.
    }
    return found;
}

const patient::ExamEntry* storedExam(const std::vector<patient::ExamEntry>& entries,
                                     const QUuid& examID) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry.exam && entry.exam->id == examID;
    });
    return found == entries.end() ? nullptr : &*found;
}

template <class Model, class Role>
std::vector<QUuid> listedExams(const Model& list, Role role) {
    std::vector<QUuid> ids;
    for (int row = 0; row < list.rowCount(); ++row) {
        ids.push_back(list.data(list.index(row, 0), static_cast<int>(role)).toUuid());
    }
    return ids;
}

bool lists(const std::vector<QUuid>& ids, const QUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::size_t captureCount(const exam::Exam& exam) {
    std::size_t n = 0;
    for (const exam::Session& session : exam.sessions) {
        n += session.captures.size();
    }
    return n;
}

/// The signed-in user scans up to a first image capture in an exam.
void scanAndCapture(Road& road) {
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.freeze());
    STAGE(road.captureImage());
}

RoadOptions signingIn() {
    RoadOptions options;
    options.signIn = true;
    return options;
}

const RoadUser alice{31, QStringLiteral("alice@example.org"), QStringLiteral("tok-A"), {}};
const RoadUser bob{47, QStringLiteral("bob@example.org"), QStringLiteral("tok-B"), {}};

/// How the upload of Alice's exam is left at her sign-out.
enum class LeftAt {
    offline, ///< finished while offline: queued, not started
    retry,   ///< the cloud was busy: requeued, waiting for its next try
};

class AccountUpload : public testing::TestWithParam<LeftAt> {};

TEST_P(AccountUpload, AnExamLeftQueuedAtASignOutUploadsOnlyForItsOwnUser) {
    Road road(signingIn());
    STAGE(road.build());
    STAGE(road.signIn(alice));
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    Inputs& inputs = road.composition().inputs();
    if (GetParam() == LeftAt::offline) {
        inputs.online.set(false);
    } else {
        road.peers().refuseChecks();
    }
    STAGE(road.finishExam());
    const ExamPtr exam = road.finishedExam();
    ASSERT_TRUE(exam);
    if (GetParam() == LeftAt::retry) {
        ASSERT_TRUE(settles([&] { return road.peers().requeues() >= 1; }))
            << "the busy cloud's check was not tried again";
    }

    STAGE(road.signOut());
    STAGE(road.signIn(bob));
    inputs.online.set(true);
    ASSERT_TRUE(ticks(5, RoadOptions().uploadTickMs));

    for (const QByteArray& authorisation : road.peers().seriesAuthorisations(*exam)) {
        EXPECT_NE(authorisation, "Bearer tok-B") << "Alice's exam went out with Bob's token";
    }
    // Bob's lists hold his exams only.
    EXPECT_FALSE(lists(
        listedExams(road.composition().completedList(), upload::CompletedRoles::examID), exam->id));
    EXPECT_FALSE(
        lists(listedExams(road.composition().resume(), model::ResumeRoles::examID), exam->id));
    // Alice's exam waits in her folder, queued.
    const std::vector<patient::ExamEntry> held = storedExams(road.patientFolder(alice.id));
    const patient::ExamEntry* queued = storedExam(held, exam->id);
    ASSERT_NE(queued, nullptr) << "Alice's exam is not in her folder";
    ASSERT_TRUE(queued->status);
    EXPECT_EQ(queued->status->status, 2);

    // Back with Alice: her exam uploads once, with her token, and is stored as uploaded.
    STAGE(road.signOut());
    if (GetParam() == LeftAt::retry) {
        road.peers().acceptChecks(*exam);
    }
    STAGE(road.signIn(alice));
    STAGE(road.sendToCloud());
    const std::vector<QByteArray> authorisations = road.peers().seriesAuthorisations(*exam);
    EXPECT_FALSE(authorisations.empty());
    for (const QByteArray& authorisation : authorisations) {
        EXPECT_EQ(authorisation, "Bearer tok-A");
    }
    ASSERT_TRUE(settles([&] {
        const auto entries = storedExams(road.patientFolder(alice.id));
        const patient::ExamEntry* uploaded = storedExam(entries, exam->id);
        return uploaded && uploaded->status && uploaded->status->status == 3;
    })) << "Alice's exam is not stored as uploaded";
}

INSTANTIATE_TEST_SUITE_P(AccountRoad, AccountUpload,
                         testing::Values(LeftAt::offline, LeftAt::retry),
                         [](const testing::TestParamInfo<LeftAt>& info) {
                             return std::string(info.param == LeftAt::offline ? "Offline"
                                                                              : "Retrying");
                         });

// Alice signs in and her answer is slow; Bob signs in meanwhile and is answered first. Alice's
// answer then lands: the account stays Bob's, and his exam goes with his token alone.
TEST(AccountRoad, OfTwoOverlappingSignInsTheLastAskedKeepsTheAccountAndItsToken) {
    Road road(signingIn());
    STAGE(road.build());
    test::LogRecords info(log::Level::info);
    const auto held = std::make_shared<cloudpeer::Hold>();
    STAGE(road.beginSignIn(alice, held));
    ASSERT_TRUE(settles([&] { return road.peers().signInsReceived() == 1; }));
    STAGE(road.signIn(bob));
    Inputs& inputs = road.composition().inputs();

    held->release();
    // Alice's answer is dropped, or, wrongly, she is given.
    ASSERT_TRUE(settles([&] {
        const std::vector<std::string> lines = info.texts();
        const cloud::UserPtr user = inputs.user.get();
        return std::find(lines.begin(), lines.end(),
                         "Dropped the answer of a sign-in that a later one replaced") !=
                   lines.end() ||
               (user && user->id == alice.id);
    }));
    ASSERT_TRUE(inputs.user.get());
    EXPECT_EQ(inputs.user.get()->id, bob.id) << "the sign-in answered last took the account";
    EXPECT_EQ(inputs.patientDir.get(), road.patientFolder(bob.id));

    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.finishExam());
    const ExamPtr exam = road.finishedExam();
    ASSERT_TRUE(exam);
    STAGE(road.sendToCloud());
    const std::vector<QByteArray> authorisations = road.peers().seriesAuthorisations(*exam);
    EXPECT_FALSE(authorisations.empty());
    for (const QByteArray& authorisation : authorisations) {
        EXPECT_EQ(authorisation, "Bearer tok-B");
    }
    EXPECT_NE(storedExam(storedExams(road.patientFolder(bob.id)), exam->id), nullptr)
        << "Bob's exam is not in his folder";
}

/// The DICOM status the completed list shows for the exam; -1 without a row.
int dicomStatus(upload::CompletedModel& list, const QUuid& examID) {
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        if (list.data(index, static_cast<int>(upload::CompletedRoles::examID)).toUuid() == examID) {
            return list.data(index, static_cast<int>(upload::CompletedRoles::dicomUploadStatus))
                .toInt();
        }
    }
    return -1;
}

TEST(AccountRoad, ADicomSendLeftAtASignOutGoesToItsUsersServerAtTheirNextSignIn) {
    Road road(signingIn());
    // Alice's server is not up yet, so her send fails and waits for a retry. Bob's server of
    // the same title and address listens elsewhere and counts who calls.
    QTcpServer bobsServer;
    ASSERT_TRUE(bobsServer.listen(QHostAddress::LocalHost, 0));
    int bobsCalls = 0;
    QObject::connect(&bobsServer, &QTcpServer::newConnection, [&] {
        ++bobsCalls;
        delete bobsServer.nextPendingConnection();
    });
    RoadUser a = alice;
    a.dicomServers = {StorageServer::listing(5, road.peers().reserveDicomPort())};
    RoadUser b = bob;
    b.dicomServers = {StorageServer::listing(9, bobsServer.serverPort())};

    STAGE(road.build());
    STAGE(road.signIn(a));
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    road.composition().inputs().online.set(false);
    STAGE(road.finishExam());
    const QUuid examID = road.examID();
    upload::CompletedModel& completed = road.composition().completedList();
    completed.dicomUploadExam(examID, 5);
    ASSERT_TRUE(settles([&] { return dicomStatus(completed, examID) == 2; }))
        << "the send to Alice's absent server did not fail";

    STAGE(road.signOut());
    STAGE(road.signIn(b));
    ASSERT_TRUE(ticks(5, RoadOptions().uploadTickMs));
    EXPECT_EQ(bobsCalls, 0) << "Alice's exam was sent to Bob's server";
    EXPECT_EQ(dicomStatus(road.composition().completedList(), examID), -1);

    // Alice's server is up when she signs in again: her send goes there once her server
    // list has arrived.
    STAGE(road.peers().startDicom());
    STAGE(road.signOut());
    STAGE(road.signIn(a));
    ASSERT_TRUE(settles([&] {
        QDirIterator files(road.dicomFolder(), QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() && dicomStatus(road.composition().completedList(), examID) == 3;
    })) << "Alice's send did not reach her server after her sign-in";
    EXPECT_EQ(bobsCalls, 0);
}

TEST(AccountRoad, TheExamsOfTheSingleStoreBecomeTheFirstUsersAndStayHers) {
    Road road(signingIn());
    // A finished exam where one store once served everyone.
    auto finished = std::make_shared<exam::Exam>();
    finished->id = QUuid::createUuid();
    exam::Session session;
    session.id = QUuid::createUuid();
    session.start = QDateTime::currentDateTime();
    finished->sessions.push_back(session);
    {
        examstore::ExamStore single(QDir(road.folder()).filePath(QStringLiteral("exams")));
        single.updateExam(finished, {});
        single.setExamStatus(finished->id, 1, QDateTime::currentDateTime(), boost::none, {});
    }

    STAGE(road.build());
    STAGE(road.signIn(alice));
    upload::CompletedModel& completed = road.composition().completedList();
    EXPECT_TRUE(settles([&] {
        return lists(listedExams(completed, upload::CompletedRoles::examID), finished->id);
    })) << "the single store's exam is not in the first user's list";
    EXPECT_NE(storedExam(storedExams(road.patientFolder(alice.id)), finished->id), nullptr);

    STAGE(road.signOut());
    STAGE(road.signIn(bob));
    ASSERT_TRUE(ticks(3, RoadOptions().uploadTickMs));
    EXPECT_FALSE(lists(listedExams(completed, upload::CompletedRoles::examID), finished->id));
}

// The composition's exam store keeps an exam bound at a change of folder in the folder left,
// though nothing of it was written there yet; an exam first written after the change goes to
// the folder then open.
TEST(AccountFolders, AnExamBoundAtAChangeIsWrittenToTheFolderLeft) {
    for (const bool toAnother : {false, true}) {
        SCOPED_TRACE(toAnother ? "to another user's folder" : "to no folder");
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString alices = root.filePath(QStringLiteral("alice"));
        const QString bobs = root.filePath(QStringLiteral("bob"));
        const auto examOf = [] {
            auto exam = std::make_shared<exam::Exam>();
            exam->id = QUuid::createUuid();
            exam::Session session;
            session.id = QUuid::createUuid();
            session.start = QDateTime::currentDateTime();
            exam->sessions.push_back(session);
            return ExamPtr(std::move(exam));
        };
        const ExamPtr bound = examOf();
        const ExamPtr later = examOf();
        std::mutex mutex;
        std::map<QUuid, patient::MaybeError> answers;
        const auto answer = [&](const QUuid& id) {
            return [&, id](patient::MaybeError error) {
                const std::lock_guard<std::mutex> lock(mutex);
                answers[id] = std::move(error);
            };
        };
        {
            FolderStore folders(
                [](const QString& folder) {
                    return std::make_shared<examstore::ExamStore>(folder);
                },
                QString());
            folders.setFolder(alices);
            folders.bindExam(bound->id);
            folders.setFolder(toAnother ? bobs : QString());
            folders.updateExam(bound, answer(bound->id));
            folders.updateExam(later, answer(later->id));
            // The stores answer what they were asked before they go.
        }
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_FALSE(answers[bound->id]) << answers[bound->id]->toStdString();
        const std::vector<patient::ExamEntry> alicesExams = storedExams(alices);
        EXPECT_NE(storedExam(alicesExams, bound->id), nullptr) << "not in the folder left";
        EXPECT_EQ(storedExam(alicesExams, later->id), nullptr);
        if (toAnother) {
            EXPECT_FALSE(answers[later->id]);
            const std::vector<patient::ExamEntry> bobsExams = storedExams(bobs);
            EXPECT_NE(storedExam(bobsExams, later->id), nullptr) << "not in the folder open";
            EXPECT_EQ(storedExam(bobsExams, bound->id), nullptr);
        } else {
            EXPECT_TRUE(answers[later->id]) << "written without a folder";
        }
    }
}

TEST(AccountRoad, TheExamInProgressAtASignOutStaysItsUsersUnfinished) {
    Road road(signingIn());
    STAGE(road.build());
    STAGE(road.signIn(alice));
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    const QUuid alicesExam = road.examID();
    model::CurrentExam& exam = road.composition().currentExam();
    ASSERT_EQ(exam.examID(), alicesExam);

    STAGE(road.signOut());
    EXPECT_NE(exam.examID(), alicesExam) << "Alice's exam is still open after her sign-out";
    STAGE(road.signIn(bob));

    // Bob captures: refused without an exam, or filed in an exam of his own.
    STAGE(road.unfreeze());
    STAGE(road.freeze());
    if (exam.active()) {
        STAGE(road.captureImage());
        EXPECT_NE(road.examID(), alicesExam) << "Bob's capture went into Alice's exam";
    } else {
        road.composition().capture().captureImage();
        ASSERT_TRUE(ticks(3, 100));
    }
    // Bob loads an application: it does not resume Alice's exam.
    road.composition().autoSelect().onProbeActivated(
        road.scanner().serial(), road.scanner().model(), probe::ConnectFor::control);
    ASSERT_TRUE(settles([&] { return exam.active(); })) << "no exam for Bob's application";
    EXPECT_NE(exam.examID(), alicesExam) << "Bob's application resumed Alice's exam";
    EXPECT_FALSE(
        lists(listedExams(road.composition().resume(), model::ResumeRoles::examID), alicesExam));

    // Alice's exam is unfinished in her folder with its one capture.
    const std::vector<patient::ExamEntry> held = storedExams(road.patientFolder(alice.id));
    const patient::ExamEntry* unfinished = storedExam(held, alicesExam);
    ASSERT_NE(unfinished, nullptr) << "Alice's exam is not in her folder";
    EXPECT_TRUE(!unfinished->status || unfinished->status->status == 0);
    EXPECT_EQ(captureCount(*unfinished->exam), 1u);

    // Back with Alice, it is in her list of unfinished exams.
    STAGE(road.signOut());
    STAGE(road.signIn(alice));
    EXPECT_TRUE(settles([&] {
        return lists(listedExams(road.composition().resume(), model::ResumeRoles::examID),
                     alicesExam);
    })) << "Alice's unfinished exam is not in her list";
}

/// The frames the store holds for a capture of the exam in the folder; 0 when none load.
std::size_t storedFrames(const QString& folder, const QUuid& examID, const QUuid& captureID) {
    std::size_t frames = 0;
    {
        examstore::ExamStore store(folder);
        store.loadImages(examID, {captureID}, true,
                         [&frames](const patient::MaybeError& error,
                                   const std::vector<patient::LoadedImagesPtr>& loaded) {
                             if (!error && loaded.size() == 1 && loaded[0]) {
                                 frames = loaded[0]->images.size();
                             }
                         });
    }
    return frames;
}

/// How the user changes while the first capture of Alice's exam records.
struct ChangeOfUser {
    std::string name;
    void (*change)(Road& road);
};

void PrintTo(const ChangeOfUser& change, std::ostream* out) {
    *out << change.name;
}

class AccountRecording : public testing::TestWithParam<ChangeOfUser> {};

TEST_P(AccountRecording, AClipRecordingAtAChangeOfUserIsFiledInItsUsersUnfinishedExam) {
    Road road(signingIn());
    STAGE(road.build());
    STAGE(road.signIn(alice));
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    model::CurrentExam& exam = road.composition().currentExam();
    ASSERT_TRUE(exam.active());
    const QUuid alicesExam = exam.examID();
    ASSERT_TRUE(capturesOf(exam).empty());
    STAGE(road.startRecording());

    // From the change on, Alice's exam is never the one in progress, nor stored for a list.
    bool seenAgain = false;
    const auto watch = [&](const ExamPtr& shown) {
        seenAgain = seenAgain || (shown && shown->id == alicesExam);
    };
    const QMetaObject::Connection watching[] = {
        QObject::connect(&exam, &model::CurrentExam::examUpdated, watch),
        QObject::connect(&exam, &model::CurrentExam::examStored, watch),
        QObject::connect(&exam, &model::CurrentExam::examSessionStarted,
                         [&](const ExamPtr& shown, const cloud::MaybeID&) { watch(shown); })};
    ASSERT_NO_FATAL_FAILURE(GetParam().change(road));
    EXPECT_NE(exam.examID(), alicesExam);

    // Alice's folder holds the exam, unfinished, with the clip of its recording.
    const QString alicesFolder = road.patientFolder(alice.id);
    ASSERT_TRUE(settles([&] {
        const std::vector<patient::ExamEntry> entries = storedExams(alicesFolder);
        const patient::ExamEntry* entry = storedExam(entries, alicesExam);
        return entry && captureCount(*entry->exam) == 1;
    })) << "Alice's exam and its clip are not in her folder; errors: "
        << road.errors().join("; ").toStdString();
    const std::vector<patient::ExamEntry> held = storedExams(alicesFolder);
    const patient::ExamEntry* unfinished = storedExam(held, alicesExam);
    ASSERT_NE(unfinished, nullptr);
    EXPECT_TRUE(!unfinished->status || unfinished->status->status == 0);
    const exam::Capture clip = unfinished->exam->sessions[0].captures[0];
    ASSERT_TRUE(clip.isCine());
    EXPECT_GE(storedFrames(alicesFolder, alicesExam, clip.id), 2u);

    // Nobody else's folder or list holds it, and nothing failed.
    EXPECT_EQ(storedExam(storedExams(road.patientFolder(bob.id)), alicesExam), nullptr);
    EXPECT_FALSE(
        lists(listedExams(road.composition().resume(), model::ResumeRoles::examID), alicesExam));
    EXPECT_FALSE(
        lists(listedExams(road.composition().completedList(), upload::CompletedRoles::examID),
              alicesExam));
    EXPECT_NE(exam.examID(), alicesExam);
    EXPECT_FALSE(seenAgain) << "Alice's exam came back after the change";
    for (const QMetaObject::Connection& connection : watching) {
        QObject::disconnect(connection);
    }
    for (const char* failure :
         {"Capture failed due to internal error.", "Failed to store patient data."}) {
        EXPECT_FALSE(road.errors().contains(QString(failure))) << failure;
    }

    // Back with Alice, it is in her list of unfinished exams.
    if (road.composition().inputs().user.get()) {
        STAGE(road.signOut());
    }
    STAGE(road.signIn(alice));
    EXPECT_TRUE(settles([&] {
        return lists(listedExams(road.composition().resume(), model::ResumeRoles::examID),
                     alicesExam);
    })) << "Alice's unfinished exam is not in her list";
}

INSTANTIATE_TEST_SUITE_P(AccountRoad, AccountRecording,
                         testing::Values(ChangeOfUser{"SignOut",
                                                      [](Road& road) { STAGE(road.signOut()); }},
                                         ChangeOfUser{"SignOutThenAnother",
                                                      [](Road& road) {
                                                          STAGE(road.signOut());
                                                          STAGE(road.signIn(bob));
                                                      }},
                                         ChangeOfUser{"AnotherWithoutSignOut",
                                                      [](Road& road) { STAGE(road.signIn(bob)); }}),
                         stages::byName<ChangeOfUser>);

} // namespace
} // namespace qov::approot
