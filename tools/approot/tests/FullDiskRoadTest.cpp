// The road with its folder on a small filesystem that fills up mid-exam: what the user does
// then is not stored, the user is told, and nothing stored before is lost.

#include "tools/approot/Road.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/patient/IStorage.h"
#include "core/testsupport/SmallDisk.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <QDir>
#include <QTemporaryDir>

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

} // namespace
} // namespace qov::approot
