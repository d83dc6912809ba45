/*
 * Sends calibration commands to the scanner and folds its answers into two values, a result text
 * and a progress percentage. start() issues the command and onStarted clears the old outcome once
 * the answer is in; from then on onReport moves the progress and writes the final text. Both
 * callbacks are posted through the queue, so neither value needs a lock.
 */
#include "gui/probemodels/ImuCalibration.h"

#include "core/driver/LogIfError.h"
#include "core/facade/Core.h"
#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/wire/Calibration.h"

#include <algorithm>
#include <cmath>

namespace qov::model {

ImuCalibration::ImuCalibration(Core& core) : core_(core), queue_(FunctionQueue::create(this)) {
    // Reports arrive on a driver thread; state changes only on the GUI thread.
    const WeakFunctionPost post(std::weak_ptr<const FunctionQueue>(queue_), this,
                                &ImuCalibration::onReport);
    // The slot captures only the poster, which was given a weak pointer, so the subscription does
    // not keep the queue alive.
    subscription_ = core_.calibrationSignal().connect(
        [post](const inertial::CalibrationInfo& info) { post(info); });
}

ImuCalibration::~ImuCalibration() {
    subscription_.disconnect();
}

void ImuCalibration::start(inertial::CalibrationType type) {
    const WeakFunctionPost post(std::weak_ptr<const FunctionQueue>(queue_), this,
                                &ImuCalibration::onStarted);
    // The type travels with the callback so that onStarted can word an error for the calibration
    // that was asked for.
    core_.calibrateImu(
        type, [post, type](const boost::optional<driver::Error>& error) { post(type, error); });
}

void ImuCalibration::stationaryCalibration() {
    start(inertial::CalibrationType::stationaryCalibration);
}

void ImuCalibration::motionCalibration() {
    start(inertial::CalibrationType::motionCalibration);
}

void ImuCalibration::onStarted(inertial::CalibrationType type,
                               const boost::optional<driver::Error>& error) {
    // Cleared on success and failure alike: a failed start shows 0 with an error text, not the 100
    // of an earlier run.
    setResult(QString());
    setProgress(0);
    if (error) {
        setResult(type == inertial::CalibrationType::stationaryCalibration
                      ? QStringLiteral("Error running stationary calibration.")
                      : QStringLiteral("Error running motion calibration."));
    }
}

void ImuCalibration::onReport(const inertial::CalibrationInfo& info) {
    switch (info.result) {
    case inertial::CalibrationResult::succeeded:
        setProgress(100);
        setResult(QStringLiteral("Calibration successful."));
        break;
    case inertial::CalibrationResult::failed:
        // A failed run ends at 100 too: the percentage says that the run is over, the text how it
        // went.
        setProgress(100);
        setResult(QStringLiteral("Calibration failed. Ensure to follow the guidelines."));
        break;
    case inertial::CalibrationResult::inProgress:
        // The report carries a fraction: 0.425 becomes 42.5 here, and reportProgress cuts it to
        // 42.
        reportProgress(info.progress * 100.0);
        break;
    default:
        break;
    }
}

void ImuCalibration::reportProgress(double percent) {
    // The scanner's number is cast only once it is a percentage: NaN or a value outside
    // 0-100 would not fit an int.
    const bool usable = percent >= 0.0 && percent <= 100.0;
    // NaN fails both comparisons above, so it counts as unusable too. The flag is not reset, so a
    // stream of bad values logs a single line.
    if (!usable && !progressWarned_) {
        progressWarned_ = true;
        QOV_LOG(warn) << "Calibration progress out of range from scanner: " << percent;
    }
    // NaN leaves the last percentage standing, because std::clamp would hand it on to the cast.
    // Other bad values are pulled in: 107 becomes 100 and -3 becomes 0.
    if (std::isnan(percent)) {
        return;
    }
    setProgress(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
}

void ImuCalibration::cancel() {
    core_.calibrateImu(inertial::CalibrationType::stopCalibration,
                       driver::LogIfError("Cannot cancel calibration"));
    // Back to the initial -1 at once, without waiting for the scanner's answer.
    setProgress(-1);
    setResult(QString());
}

void ImuCalibration::deleteCalibrationFile() {
    core_.calibrateImu(inertial::CalibrationType::deleteCalibrationFile,
                       driver::LogIfError("Cannot delete calibration file"));
}

void ImuCalibration::setResult(const QString& result) {
    if (result != result_) {
        result_ = result;
        emit resultChanged(result);
    }
}

void ImuCalibration::setProgress(int percent) {
    if (percent != progressPercent_) {
        progressPercent_ = percent;
        emit progressPercentChanged(percent);
    }
}

} // namespace qov::model

#include "moc_ImuCalibration.cpp"
