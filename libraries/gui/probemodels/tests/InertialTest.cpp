/*
 * Checks how Orientation and ImuCalibration turn scanner signals into state, text and JSON. The
 * helpers raise each driver signal on a second thread and join it, so the signal has been fully
 * handed over when they return, but the models change only once the test processes events.
 * Commands go the other way, directly from the model to the driver, which records them and can be
 * told to fail. Each model must therefore exist before a signal is raised for it, and the tests
 * wait on the last expected change before counting signals.
 */
#include "gui/probemodels/ImuCalibration.h"
#include "gui/probemodels/Orientation.h"

#include "ScannerDriver.h"
#include "core/facade/Core.h"
#include "core/image/FrameTag.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/wire/Calibration.h"

#include <QSignalSpy>

#include <limits>

#include <gtest/gtest.h>

#include <thread>

namespace qov::model {
namespace {

using namespace std::chrono_literals;

// The optional fields left at none mean the scanner did not report them, which is different from
// false or an identity rotation. A non-zero gyroX is the tests' way of giving a record raw data.
InertialData record(std::uint64_t time, boost::optional<Quaternion> q = boost::none,
                    boost::optional<bool> stationary = boost::none, double gyroX = 0.0) {
    InertialData d;
    d.timestamp = time;
    d.gyroscopeX = gyroX;
    d.orientation = q;
    d.stationary = stationary;
    return d;
}

// The models are locals of the test bodies, so they are gone before core_ and the driver it owns.
class InertialTest : public ::testing::Test {
protected:
    // driver_ is kept as a plain pointer before Core takes ownership, so the tests can raise
    // signals and read back commands.
    InertialTest() {
        auto owned = std::make_unique<test::ScannerDriver>();
        driver_ = owned.get();
        core_ = std::make_unique<Core>(driver::DriverPtr(owned.release()), &test::noFrameSize);
    }

    /// Streams one frame with these records from another thread, as the stream thread does.
    void stream(std::vector<InertialData> records) {
        driver::StreamedImage frame;
        // An empty list leaves the frame without a tag at all, the case of a frame with no
        // inertial data.
        if (!records.empty()) {
            auto tag = std::make_shared<FrameTag>();
            tag->inertial = std::move(records);
            frame.tag = tag;
        }
        // Slots run on the thread that raises the signal. Joining keeps the captured frame alive
        // for the whole call and fixes the order of successive frames.
        std::thread([&] { driver_->streamedImageSignal()(frame); }).join();
    }
    // Raised on another thread for the same reason as in stream(), so the model has to carry the
    // report over to its own thread.
    void report(inertial::CalibrationResult result, double progress) {
        inertial::CalibrationInfo info;
        info.result = result;
        info.progress = progress;
        std::thread([&] { driver_->calibrationSignal()(info); }).join();
    }

    test::ScannerDriver* driver_ = nullptr;
    std::unique_ptr<Core> core_;
};

// Three records in one frame must give a single update, taken from record 3. Records 1 and 3
// differ in orientation, stationary flag and gyro value, so anything leaking from the first would
// show.
TEST_F(InertialTest, LastRecordOfAFrameIsPublished) {
    Orientation orientation(*core_, QStringLiteral("C3"));
    QSignalSpy updated(&orientation, &Orientation::updated);
    QSignalSpy json(&orientation, &Orientation::jsonUpdated);
    QSignalSpy text(&orientation, &Orientation::stringUpdated);
    QSignalSpy raw(&orientation, &Orientation::hasRawDataChanged);
    QSignalSpy stationary(&orientation, &Orientation::stationaryChanged);

    stream({record(1, Quaternion{0.5, 0.5, 0.5, 0.5}, false, 1.0), record(2),
            record(3, Quaternion{1, 0, 0, 0}, true)});
    EXPECT_EQ(updated.count(), 0); // state changes on the GUI thread only
    ASSERT_TRUE(test::processUntil([&] { return updated.count() == 1; }));
    EXPECT_EQ(orientation.current().timestamp, 3u);
    // Three decimals in a width of six: 1.000 gets a leading blank where a minus sign would stand,
    // so the columns keep their places.
    EXPECT_EQ(orientation.asString(),
              QStringLiteral("Orientation is  1.000,  0.000,  0.000,  0.000"));
    ASSERT_EQ(json.count(), 1);
    EXPECT_EQ(json.at(0).at(0).toString(),
              QStringLiteral(
                  R"({"payload":{"q0":1,"q1":0,"q2":0,"q3":0},"type":"quaternion_orientation"})"));
    EXPECT_TRUE(orientation.stationary());
    EXPECT_EQ(stationary.count(), 1);
    EXPECT_FALSE(orientation.hasRawData()); // the last record's raw values are all zero
    EXPECT_EQ(raw.count(), 0);

    // Raw values, then a record without orientation: the text stays.
    stream({record(4, Quaternion{-0.7071, 0, 0.7071, 0}, boost::none, 0.5)});
    ASSERT_TRUE(test::processUntil([&] { return updated.count() == 2; }));
    EXPECT_EQ(orientation.asString(),
              QStringLiteral("Orientation is -0.707,  0.000,  0.707,  0.000"));
    EXPECT_TRUE(orientation.hasRawData());
    EXPECT_TRUE(orientation.stationary()); // unset stationary keeps the value
    // Still counts as an update, but with no orientation to show, neither the JSON nor the text
    // signal follows: both stay at 2. Its zero raw values also clear the raw flag.
    stream({record(5)});
    ASSERT_TRUE(test::processUntil([&] { return updated.count() == 3; }));
    EXPECT_EQ(json.count(), 2);
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(orientation.asString(),
              QStringLiteral("Orientation is -0.707,  0.000,  0.707,  0.000"));

    // A frame without inertial data clears the raw flag only.
    stream({record(6, boost::none, boost::none, 2.0)});
    ASSERT_TRUE(test::processUntil([&] { return updated.count() == 4; }));
    stream({});
    ASSERT_TRUE(test::processUntil([&] { return !orientation.hasRawData(); }));
    EXPECT_EQ(updated.count(), 4);
}

// The driver fails the commands here, which shows that a failure is logged while the wish to have
// orientation on or off is kept. The 20ms shortens the status interval for the test.
TEST_F(InertialTest, OrientationSwitchAndStatus) {
    Orientation orientation(*core_, QStringLiteral("C3"), 20ms);
    QSignalSpy status(&orientation, &Orientation::jsonStatusUpdated);
    driver_->inertialError = driver::Error(driver::ErrorType::failed, "no imu");
    test::LogRecords errors(log::Level::error);
    orientation.enableOrientation(true);
    orientation.enableOrientation(false);
    ASSERT_EQ(driver_->inertialActions(),
              (std::vector<inertial::Actions>{inertial::Actions::returnOrientationData,
                                              inertial::Actions::stopReturningOrientationData}));
    EXPECT_EQ(driver_->inertialInfos()[0], sequence::InertialInfo{});
    // One error for each of the two calls; rfind with position 0 then tests for a prefix, leaving
    // the driver's own details open.
    EXPECT_EQ(errors.texts().size(), 2u);
    EXPECT_EQ(errors.texts()[0].rfind("Cannot configure IMU: Operation failed", 0), 0u);

    orientation.enableOrientation(true);
    orientation.updateProbeModel(QStringLiteral("L7"));
    orientation.enableStatusUpdates(true);
    EXPECT_EQ(status.count(), 0); // after the interval, not at once
    // Two signals, not one, show that the status repeats.
    ASSERT_TRUE(test::processUntil([&] { return status.count() >= 2; }));
    // The driver's error was never taken back, yet enabled is true: the status tells what was
    // asked for, not whether the scanner complied. The probe model is the updated L7, not the C3
    // given at construction.
    EXPECT_EQ(
        status.at(0).at(0).toString(),
        QStringLiteral(
            R"({"payload":{"enabled":true,"probeModel":"L7"},"type":"display_orientation"})"));
    // The repeating status is stopped first, so the last signal read below comes from the direct
    // call.
    orientation.enableStatusUpdates(false);
    orientation.enableOrientation(false);
    orientation.emitImuStatusJson();
    EXPECT_EQ(
        status.last().at(0).toString(),
        QStringLiteral(
            R"({"payload":{"enabled":false,"probeModel":"L7"},"type":"display_orientation"})"));
}

// The first frame and report are handed over while both models live, but no events are processed
// before they are destroyed. The second frame is raised when no one is connected any more.
TEST_F(InertialTest, NothingAfterDestruction) {
    auto orientation = std::make_unique<Orientation>(*core_, QStringLiteral("C3"));
    auto calibration = std::make_unique<ImuCalibration>(*core_);
    stream({record(1, Quaternion{1, 0, 0, 0})});
    report(inertial::CalibrationResult::inProgress, 0.5);
    orientation.reset();
    calibration.reset();
    stream({record(2)});
    test::drainEvents(); // the posted calls are dropped, and nothing crashes
    EXPECT_EQ(driver_->streamedImageSignal().num_slots(), 0u);
    EXPECT_EQ(driver_->calibrationSignal().num_slots(), 0u);
}

// Walks one model through progress, failure, a new start, success and failing commands. The steps
// build on each other: each check assumes the progress and result left by the one before.
TEST_F(InertialTest, CalibrationProgressAndResult) {
    ImuCalibration calibration(*core_);
    QSignalSpy progress(&calibration, &ImuCalibration::progressPercentChanged);
    // -1 means that no calibration is shown, which keeps it apart from one that has begun at 0.
    EXPECT_EQ(calibration.progressPercent(), -1);

    const struct {
        double fraction;
        int percent;
    } cases[] = {{0.257, 25}, {0.999, 99}, {0.29, 28}, {1.0, 100}};
    for (const auto& c : cases) {
        report(inertial::CalibrationResult::inProgress, c.fraction);
        ASSERT_TRUE(test::processUntil([&] { return calibration.progressPercent() == c.percent; }))
            << c.fraction;
    }
    report(inertial::CalibrationResult::inProgress, 1.0); // the same: no signal
    report(inertial::CalibrationResult::notValid, 0.1);   // ignored
    report(inertial::CalibrationResult::failed, 0.0);
    ASSERT_TRUE(test::processUntil([&] { return !calibration.result().isEmpty(); }));
    EXPECT_EQ(calibration.result(),
              QStringLiteral("Calibration failed. Ensure to follow the guidelines."));
    // Only the four cases count. The repeated 1.0 changes nothing, notValid would have shown 10,
    // and the failure leaves progress where it was.
    EXPECT_EQ(progress.count(), 4);

    // The start completion resets both, after any report.
    calibration.motionCalibration();
    ASSERT_TRUE(test::processUntil([&] { return calibration.progressPercent() == 0; }));
    EXPECT_TRUE(calibration.result().isEmpty());
    report(inertial::CalibrationResult::succeeded, 0.0);
    // Success shows 100 whatever fraction comes with it, here 0.0.
    ASSERT_TRUE(test::processUntil([&] { return calibration.progressPercent() == 100; }));
    EXPECT_EQ(calibration.result(), QStringLiteral("Calibration successful."));

    // Stays in force for the commands that follow, so deleting and cancelling fail too.
    driver_->setCalibrationError(driver::Error(driver::ErrorType::timeout, ""));
    calibration.stationaryCalibration();
    ASSERT_TRUE(test::processUntil([&] {
        return calibration.result() == QStringLiteral("Error running stationary calibration.");
    }));
    EXPECT_EQ(calibration.progressPercent(), 0);

    test::LogRecords errors(log::Level::error);
    calibration.deleteCalibrationFile();
    EXPECT_EQ(calibration.progressPercent(), 0);
    calibration.cancel();
    // Cancelling resets the display even though the scanner could not be told.
    EXPECT_EQ(calibration.progressPercent(), -1);
    EXPECT_TRUE(calibration.result().isEmpty());
    // Recording began after the stationary attempt, so the two errors are those of the delete and
    // the cancel, in that order.
    EXPECT_EQ(errors.texts().size(), 2u);
    EXPECT_EQ(errors.texts()[1].rfind("Cannot cancel calibrationOperation timed out", 0), 0u);
    EXPECT_EQ(driver_->calibrations(), (std::vector<inertial::CalibrationType>{
                                           inertial::CalibrationType::motionCalibration,
                                           inertial::CalibrationType::stationaryCalibration,
                                           inertial::CalibrationType::deleteCalibrationFile,
                                           inertial::CalibrationType::stopCalibration}));
}

// Expected trace: -0.5 gives 0, 0.42 gives 42, NaN is skipped, 1e12 gives 100, infinity is 100
// again and so silent, minus infinity gives 0, and 0.5 gives 50. Limiting must come before the
// conversion to int, since converting a double outside the int range is undefined.
TEST_F(InertialTest, CalibrationProgressOutOfRangeIsClampedAndNaNIgnored) {
    ImuCalibration calibration(*core_);
    std::vector<int> shown;
    QObject::connect(&calibration, &ImuCalibration::progressPercentChanged,
                     [&](int percent) { shown.push_back(percent); });
    test::LogRecords warnings(log::Level::warn);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double fraction :
         {-0.5, 0.42, std::numeric_limits<double>::quiet_NaN(), 1e12, inf, -inf, 0.5}) {
        report(inertial::CalibrationResult::inProgress, fraction);
    }
    // 0.5 is reported last, so once 50 shows, the values before it have been handled.
    ASSERT_TRUE(test::processUntil([&] { return calibration.progressPercent() == 50; }));
    EXPECT_EQ(shown, (std::vector<int>{0, 42, 100, 0, 50}));
    // Four fractions lie out of range but only the first is logged, as a percentage, so a scanner
    // that keeps sending bad values does not flood the log.
    EXPECT_EQ(warnings.texts(),
              std::vector<std::string>{"Calibration progress out of range from scanner: -50"});
}

// Progress is already -1 and the result already empty, so there is no change to signal. The stop
// command still has to go out, since the scanner may be calibrating without this model knowing.
TEST_F(InertialTest, CancelBeforeAnyCalibrationOnlySends) {
    ImuCalibration calibration(*core_);
    QSignalSpy progress(&calibration, &ImuCalibration::progressPercentChanged);
    QSignalSpy result(&calibration, &ImuCalibration::resultChanged);
    calibration.cancel();
    EXPECT_EQ(progress.count() + result.count(), 0);
    EXPECT_EQ(driver_->calibrations().size(), 1u);
}

} // namespace
} // namespace qov::model
