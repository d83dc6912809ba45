// Measurements along the application road: each capture and each exam holds the
// measurements placed on its own image, never one left from an image before it.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/workflow/Loader.h"
#include "gui/workflow/Workflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qov::approot {
namespace {

using Ids = std::vector<std::string>;

/// Appends the measurement ids that the capture's contexts show.
void addShown(const exam::Capture& capture, Ids& ids) {
    for (const exam::Context& context : capture.contexts) {
        for (const QUuid& id : context.measurementIds) {
            ids.push_back(id.toString().toStdString());
        }
    }
}

/// Every measurement id the exam holds: those its captures show and those its sessions list.
Ids measurementsOf(const exam::Exam& exam) {
    Ids ids;
    for (const exam::Session& session : exam.sessions) {
        for (const exam::Capture& capture : session.captures) {
            addShown(capture, ids);
        }
        for (const exam::Measurement& measurement : session.measurements) {
            ids.push_back(measurement.id.toString().toStdString());
        }
    }
    return ids;
}

/// The measurement ids of the exam's newest capture.
Ids lastCaptureMeasurements(const model::CurrentExam& exams) {
    const ExamPtr exam = exams.published();
    if (!exam || exam->sessions.empty() || exam->sessions.back().captures.empty()) {
        return {};
    }
    Ids ids;
    addShown(exam->sessions.back().captures.back(), ids);
    return ids;
}

bool nothingShown(Composition& app) {
    for (const auto& entry : app.shownMeasurements()) {
        if (!entry.second.empty()) {
            return false;
        }
    }
    return true;
}

TEST(MeasurementRoad, ADistanceStaysWithTheImageItWasPlacedOn) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(stages::scanAndFreeze(road));
    Composition& app = road.composition();
    model::CurrentExam& exams = app.currentExam();
    ExamPtr finished;
    QObject::connect(&exams, &model::CurrentExam::examCompleted,
                     [&finished](const ExamPtr& done) { finished = done; });

    // Exam A: a distance on the frozen image, captured; the exam holds it.
    STAGE(road.placeMeasurement());
    STAGE(road.captureImage());
    const Ids distance = lastCaptureMeasurements(exams);
    ASSERT_EQ(distance.size(), 1u);
    const QUuid examA = road.examID();
    STAGE(road.finishExam());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->id, examA);
    EXPECT_EQ(measurementsOf(*finished), Ids({distance[0], distance[0]}));

    // Exam B starts at once and the screen shows nothing of A's: a capture after imaging
    // resumed does not take A's distance.
    ASSERT_TRUE(exams.active());
    ASSERT_NE(exams.examID(), examA);
    EXPECT_TRUE(nothingShown(app));
    STAGE(road.unfreeze());
    STAGE(road.freeze());
    STAGE(road.captureImage());
    EXPECT_EQ(lastCaptureMeasurements(exams), Ids{});

    // Within B: a distance goes with its own capture, and not with the next image's.
    STAGE(road.placeMeasurement());
    STAGE(road.captureImage());
    const Ids own = lastCaptureMeasurements(exams);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_NE(own[0], distance[0]);
    STAGE(road.unfreeze());
    EXPECT_TRUE(nothingShown(app));
    STAGE(road.freeze());
    STAGE(road.captureImage());
    EXPECT_EQ(lastCaptureMeasurements(exams), Ids{});

    // Another application empties the screen's list as well.
    STAGE(road.placeMeasurement());
    EXPECT_FALSE(nothingShown(app));
    auto other = std::make_shared<workflow::Workflow>();
    other->application = QStringLiteral("sampleLinear");
    app.loader().loadApplication(other, road.scanner().model(), road.scanner().serial());
    EXPECT_TRUE(nothingShown(app));

    // The stored record of B holds its own distance alone.
    const QUuid examB = exams.examID();
    finished.reset();
    STAGE(road.finishExam());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->id, examB);
    const Ids held = measurementsOf(*finished);
    EXPECT_EQ(std::count(held.begin(), held.end(), distance[0]), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), own[0]), 2);
}

} // namespace
} // namespace qov::approot
