// One exam along the application road, stage by stage, over the composition root and the
// loopback peers.

#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/enums/Names.h"
#include "gui/application/Catalogue.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/file/tests/RegionReadBack.h"
#include "gui/upload/UploadModel.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

namespace qov::approot {
namespace {

using stages::scanAndCapture;

/// Reads every exported AVI file back frame by frame: as many frames as its header
/// promises, each of the export size and showing the scanner's pattern, not one colour.
void readBackCines(const QString& folder) {
    QDirIterator it(folder, {QStringLiteral("*.avi")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        SCOPED_TRACE(path);
        ++files;
        cv::VideoCapture reader(path, cv::CAP_OPENCV_MJPEG);
        ASSERT_TRUE(reader.isOpened());
        const auto promised = static_cast<int>(reader.get(cv::CAP_PROP_FRAME_COUNT));
        EXPECT_GE(promised, 2);
        int read = 0;
        cv::Mat frame;
        while (reader.read(frame)) {
            ++read;
            ASSERT_EQ(frame.cols, 800);
            ASSERT_EQ(frame.rows, 800);
            double low = 0;
            double high = 0;
            cv::minMaxLoc(frame.reshape(1), &low, &high);
            EXPECT_LT(low, high) << "frame " << read << " is one colour";
        }
        EXPECT_EQ(read, promised);
    }
    EXPECT_GE(files, 1);
}

/// Reads every DICOM file below `folder` back: Image Type names the kind of examination the
/// road's sample application declares and what the pictures show (B imaging at least, bit 1,
/// as four upper-case hexadecimal digits), and the Sequence of Ultrasound Regions places a
/// B region in centimetres on the picture.
void readBackDicomFiles(const QString& folder, const QStringList& patterns) {
    const auto& declared = application::find(QStringLiteral("sample")).dicomImageType;
    ASSERT_TRUE(declared);
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        SCOPED_TRACE(path);
        ++files;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        DcmDataset& data = *file.getDataset();
        OFString examination;
        OFString shown;
        EXPECT_TRUE(data.findAndGetOFString(DCM_ImageType, examination, 2).good());
        EXPECT_TRUE(data.findAndGetOFString(DCM_ImageType, shown, 3).good());
        EXPECT_EQ(examination.c_str(), enums::toString(*declared));
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}$").match(shown.c_str()).hasMatch()) << shown;
        EXPECT_TRUE(QString(shown.c_str()).toUInt(nullptr, 16) & 0x1) << shown;

        Uint16 rows = 0;
        Uint16 columns = 0;
        EXPECT_TRUE(data.findAndGetUint16(DCM_Rows, rows).good());
        EXPECT_TRUE(data.findAndGetUint16(DCM_Columns, columns).good());
        const std::vector<test::ReadRegion> regions = test::readRegions(data);
        ASSERT_FALSE(regions.empty());
        const test::ReadRegion& b = regions[0];
        EXPECT_EQ(b.format, 1);
        EXPECT_EQ(b.unitsX, 3);
        EXPECT_EQ(b.unitsY, 3);
        EXPECT_GT(b.deltaX, 0.0);
        EXPECT_GT(b.deltaY, 0.0);
        EXPECT_LT(b.x0, b.x1);
        EXPECT_LT(b.y0, b.y1);
        EXPECT_LT(b.x1, columns);
        EXPECT_LT(b.y1, rows);
    }
    // The image capture and the cine capture.
    EXPECT_GE(files, 2);
}

TEST(ExamRoad, FromDiscoveryToTheFinishedExam) {
    Road road;
    STAGE(road.build());
    // The cines are read back the moment one is seen among the pictures and the moment the
    // export is reported done, as a user may open them then: whatever is there is whole.
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QDirIterator it(road.exportFolder(), {QStringLiteral("*.avi")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext()) {
            seen = true;
            look.stop();
            readBackCines(road.exportFolder());
        }
    });
    look.start(0);
    // The export's row itself is watched: its success reaches the list from the transfers'
    // thread, in no fixed order with the files that a later export writes.
    bool reported = false;
    upload::UploadModel& transfers = road.composition().transfers();
    const auto lookAtRows = [&] {
        for (int row = 0; row < transfers.rowCount() && !reported; ++row) {
            const QModelIndex index = transfers.index(row, 0);
            const auto role = [&](upload::UploadRoles r) {
                return index.data(static_cast<int>(r));
            };
            if (role(upload::UploadRoles::destinationType).toString() == "localexport" &&
                role(upload::UploadRoles::status).toInt() ==
                    static_cast<int>(upload::Status::succeeded)) {
                reported = true;
                readBackCines(road.exportFolder());
            }
        }
    };
    QObject::connect(&transfers, &upload::UploadModel::dataChanged, lookAtRows);
    QObject::connect(&transfers, &upload::UploadModel::rowsInserted, lookAtRows);
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.freeze());
    STAGE(road.placeMeasurement());
    STAGE(road.captureImage());
    STAGE(road.captureCine());
    STAGE(road.fillPatientForm());
    STAGE(road.finishExam());
    STAGE(road.exportExam());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(stages::settles([&] { return reported; })) << "no export row reached succeeded";
    STAGE(road.sendToDicom());
    STAGE(road.sendToCloud());
    STAGE(road.findCompletedExam());
    // The export's files and the server's, all whole by now: tearing the composition down
    // let its export finish what it had queued.
    readBackDicomFiles(road.exportFolder(), {QStringLiteral("*.dcm")});
    readBackDicomFiles(road.dicomFolder(), {QStringLiteral("*")});
}

} // namespace
} // namespace qov::approot

namespace qov::approot {
namespace {

TEST(ExamRoad, ADroppedScannerSessionKeepsTheExamAndTheRoadResumes) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.dropSession());
    STAGE(road.unfreeze());
    STAGE(road.freeze());
    STAGE(road.captureCine());
    STAGE(road.finishExam());
}

TEST(ExamRoad, ACineRecordingWhileTheExamEndsIsExportedWithThatExamAlone) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.unfreeze());
    model::CurrentExam& exam = road.composition().currentExam();
    ExamPtr finished;
    QObject::connect(&exam, &model::CurrentExam::examCompleted,
                     [&finished](const ExamPtr& done) { finished = done; });
    STAGE(road.startRecording());
    STAGE(road.finishExam());

    // The finished exam holds the clip, and its export writes it as an AVI cine.
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->id, road.examID());
    const auto& held = finished->sessions.back().captures;
    ASSERT_EQ(held.size(), 2u);
    ASSERT_TRUE(held[1].isCine());
    EXPECT_FALSE(held[1].contexts[0].range->first == held[1].contexts[0].range->last);
    STAGE(road.exportExam());

    // The next exam started at once, and holds none of the clip's frames.
    ASSERT_TRUE(exam.active());
    EXPECT_NE(exam.examID(), road.examID());
    for (const exam::Session& session : exam.published()->sessions) {
        EXPECT_TRUE(session.captures.empty());
    }
}

TEST(ExamRoad, APresetWithAFailingEquationIsLoggedAndImagingStaysHeld) {
    RoadOptions options;
    options.brokenPreset = true;
    Road road(options);
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.presetHeld());
}

TEST(ExamRoad, ACloudTransferStalledOnceIsRequeuedAndTheCineArrivesOnce) {
    RoadOptions options;
    // The stalled transfer times out after this much silence; no healthy one comes near it.
    options.transferInactivityMs = 3000;
    Road road(options);
    ASSERT_NO_FATAL_FAILURE(scanAndCapture(road));
    STAGE(road.captureCine());
    road.stallCloudTransferOnce();
    STAGE(road.finishExam());
    STAGE(road.sendToCloud());
    EXPECT_EQ(road.peers().requeues(), 1u) << "the upload chain requeued the exam once";
    EXPECT_EQ(road.peers().transfers(), road.peers().expectedItems().size() + 1)
        << "one stalled transfer and one whole one per cine";
}

} // namespace
} // namespace qov::approot

namespace qov::approot {
namespace {

TEST(ExamRoad, AnotherScannerWhoseApplicationNeverLoadsIsSentNoScriptsAndDoesNotImage) {
    Road road;
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.chooseUnservedScanner());
}

TEST(ExamRoad, AnotherScannerOfTheSameModelIsProgrammedAnewAndImages) {
    Road road;
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.chooseScannerOfTheSameModel());
    STAGE(road.receiveFrames());
}

} // namespace
} // namespace qov::approot
