// One exam along the application road, stage by stage, over the composition root and the
// loopback peers.

#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"

#include <gtest/gtest.h>

namespace qov::approot {
namespace {

#define STAGE(call) ASSERT_EQ((call).toStdString(), "")

TEST(ExamRoad, FromDiscoveryToTheFinishedExam) {
    Road road;
    STAGE(road.build());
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
    STAGE(road.sendToDicom());
    STAGE(road.sendToCloud());
    STAGE(road.findCompletedExam());
}

} // namespace
} // namespace qov::approot

namespace qov::approot {
namespace {

TEST(ExamRoad, ADroppedScannerSessionKeepsTheExamAndTheRoadResumes) {
    Road road;
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.freeze());
    STAGE(road.captureImage());
    STAGE(road.dropSession());
    STAGE(road.unfreeze());
    STAGE(road.freeze());
    STAGE(road.captureCine());
    STAGE(road.finishExam());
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
    STAGE(road.build());
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    STAGE(road.freeze());
    STAGE(road.captureImage());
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
