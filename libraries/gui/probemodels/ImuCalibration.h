/*
 * Offers calibration to the user interface as a QObject whose slots send commands and whose two
 * read-only properties show the outcome. Each property has a private setter that emits its change
 * signal, and the scanner callbacks go through these setters. They must arrive by way of the
 * queue, since the members have no lock.
 */
#pragma once

// Calibration of the scanner's inertial unit: starts, stops or forgets a calibration and
// turns the scanner's reports into a progress percentage and a result text.

#include "core/comm/Error.h"
#include "core/enums/types/InertialEnums.h"

#include <QObject>
#include <QString>

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <memory>

namespace qov {
class Core;
class FunctionQueue;
} // namespace qov

namespace qov::inertial {
struct CalibrationInfo;
}

namespace qov::model {

class ImuCalibration : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString result READ result NOTIFY resultChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY progressPercentChanged)

public:
    explicit ImuCalibration(Core& core);
    ~ImuCalibration() override;

    QString result() const { return result_; }
    int progressPercent() const { return progressPercent_; }

public slots:
    void stationaryCalibration();
    void motionCalibration();
    void cancel();
    void deleteCalibrationFile();

signals:
    void resultChanged(const QString& result);
    void progressPercentChanged(int progressPercent);
    void newCalibrationStatus(int status);

private:
    void start(inertial::CalibrationType type);
    void onStarted(inertial::CalibrationType type, const boost::optional<driver::Error>& error);
    void onReport(const inertial::CalibrationInfo& info);
    void setResult(const QString& result);
    void setProgress(int percent);
    void reportProgress(double percent);

    Core& core_;
    QString result_;
    // -1 means that there is no run to show, before the first one and after cancel(); 0 to 100 is
    // the progress of a run.
    int progressPercent_ = -1;
    bool progressWarned_ = false;
    std::shared_ptr<FunctionQueue> queue_;
    // Declared last and hence destroyed first, which ends the subscription while the queue member
    // still exists.
    boost::signals2::scoped_connection subscription_;
};

} // namespace qov::model
