// The road with its folder on a small filesystem that fills up mid-exam: what the user does
// then is not stored, the user is told, and nothing stored before is lost.

#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/patient/IStorage.h"
#include "core/testsupport/SmallDisk.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace qov::approot {
namespace {

using stages::scanAndCapture;
using stages::settles;

std::vector<QUuid> captureIds(const exam::Exam& exam) {
    std::vector<QUuid> ids;
    for (const exam::Session& session : exam.sessions) {
        for (const exam::Capture& capture : session.captures) {
            ids.push_back(capture.id);
        }
    }
    return ids;
}

// The user edits a field and finishes the exam while the disk is full, then frees space and
// starts again: the exam comes back in progress, with its fields as last stored and all its
// captures.
TEST(FullDiskRoad, AnExamEditedOnAFullDiskComesBackAsLastStored) {
    const QTemporaryDir folder;
    qov::test::SmallDisk disk(QDir(folder.path()).filePath("road"), std::size_t(64) << 20);
    QOV_REQUIRE_SMALL_DISK(disk);
    RoadOptions options;
    options.folder = disk.folder();
    Road road(options);
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.captureCine());
    STAGE(road.fillPatientForm());
    const QUuid examID = road.examID();
    const std::vector<QUuid> captures = captureIds(*road.composition().currentExam().published());
    ASSERT_EQ(captures.size(), 2u);
    // The store writes on its worker, in order: once it answers a load asked now, what the
    // exam asked before is on the disk, however slowly this build runs.
    std::atomic<bool> written{false};
    road.composition().storage().loadExams({0}, [&](auto&&...) { written = true; });
    ASSERT_TRUE(settles([&] { return written.load(); }));

    ASSERT_TRUE(disk.fill());
    const auto told = [&](const QString& text) {
        return settles([&] { return road.errors().contains(text); });
    };
    road.composition().patientForm().setField(QStringLiteral("last name"),
                                              QStringLiteral("Roadster"));
    EXPECT_TRUE(told(QStringLiteral("Failed to store patient data.")));
    STAGE(road.finishExam());
    EXPECT_TRUE(told(QStringLiteral("Failed to mark the exam as complete.")));

    road.tearDown();
    disk.release();
    ASSERT_NO_FATAL_FAILURE(stages::startAgain(road));
    model::CurrentExam& exam = road.composition().currentExam();
    EXPECT_EQ(exam.examID(), examID);
    const ExamPtr published = exam.published();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->patient.text("last name"), QStringLiteral("Road"));
    EXPECT_EQ(published->patient.text("patient id"), QStringLiteral("PID-75"));
    EXPECT_EQ(captureIds(*published), captures);
}

/// The DICOM status the completed list shows of the exam; -1 without its row.
int dicomStatusOf(upload::CompletedModel& list, const QUuid& examID) {
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        if (list.data(index, static_cast<int>(upload::CompletedRoles::examID)).toUuid() == examID) {
            return list.data(index, static_cast<int>(upload::CompletedRoles::dicomUploadStatus))
                .toInt();
        }
    }
    return -1;
}

// The phone's patient folder (the exam store) on a small disk, the PACS and the staging
// elsewhere: the send to the PACS begins with room, and the next patient's captures fill the
// phone while it runs, so that its end is marked on a full store. After a restart the exam
// reads sent, and nothing is sent again.
TEST(FullDiskRoad, ASendThatEndedOnAFullPhoneIsNotSentAgainAfterARestart) {
    const QTemporaryDir folder;
    qov::test::SmallDisk disk(QDir(folder.path()).filePath("patients"), std::size_t(64) << 20);
    QOV_REQUIRE_SMALL_DISK(disk);
    RoadOptions options;
    options.folder = folder.path();
    Road road(options);
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.captureCine());
    STAGE(road.fillPatientForm());
    STAGE(road.finishExam());
    STAGE(road.sendToCloud());
    const QUuid examID = road.examID();

    // Once the send's "sending" is stored, which the store does before it answers anything
    // asked after it, the phone fills.
    std::atomic<bool> filled{false};
    const QMetaObject::Connection begun =
        QObject::connect(&road.composition().transfers(), &QAbstractItemModel::rowsInserted, [&] {
            QTimer::singleShot(0, [&] {
                road.composition().storage().spaceUsed([&](auto&&...) { filled = disk.fill(); });
            });
        });
    STAGE(road.sendToDicom());
    QObject::disconnect(begun);
    ASSERT_TRUE(filled.load());

    road.tearDown();
    STAGE(road.build());
    cloud::DicomServer server;
    server.id = 5;
    server.ip_address = QStringLiteral("127.0.0.1");
    server.port = QString::number(road.peers().dicomPort());
    server.application_entity = RoadPeers::dicomTitle();
    server.server_type = QStringLiteral("storage");
    road.composition().inputs().dicomServers.set(
        std::make_shared<const std::vector<cloud::DicomServer>>(
            std::vector<cloud::DicomServer>{server}));
    upload::CompletedModel& list = road.composition().completedList();
    ASSERT_TRUE(settles([&] { return dicomStatusOf(list, examID) >= 0; }));
    std::atomic<bool> answered{false};
    road.composition().storage().spaceUsed([&](auto&&...) { answered = true; });
    ASSERT_TRUE(settles([&] { return answered.load(); }));
    EXPECT_EQ(dicomStatusOf(list, examID), 3);
    // A resumed send would have shown its row at once.
    EXPECT_EQ(road.composition().transfers().rowCount(), 0);
}

} // namespace
} // namespace qov::approot
