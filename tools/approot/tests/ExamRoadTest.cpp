// One exam along the application road, stage by stage, over the composition root and the
// loopback peers.

#include "tools/approot/Road.h"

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

} // namespace
} // namespace qov::approot
