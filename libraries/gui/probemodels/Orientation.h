#pragma once

// Follows the scanner's inertial unit: switches orientation reporting, publishes the newest
// inertial record of each streamed frame (as a record, a text and a JSON message) and, on
// request, a periodic JSON status.

#include "core/inertial/InertialData.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <memory>
#include <vector>

class QTimer;

namespace qov {
class Core;
class FunctionQueue;
} // namespace qov

namespace qov::model {

class Orientation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString asString READ asString NOTIFY stringUpdated)
    Q_PROPERTY(bool stationary READ stationary NOTIFY stationaryChanged)
    Q_PROPERTY(bool hasRawData READ hasRawData NOTIFY hasRawDataChanged)

public:
    /// `statusInterval` is the period of the status messages.
    Orientation(Core& core, const QString& probeModel,
                std::chrono::milliseconds statusInterval = std::chrono::milliseconds(3000));
    ~Orientation() override;

    QString asString() const { return asString_; }
    bool stationary() const { return stationary_; }
    bool hasRawData() const { return hasRawData_; }
    const InertialData& current() const { return current_; }

    /// The batch update of one frame's records, on the GUI thread: only the last record
    /// counts; none clears the raw-data flag.
    void applyRecord(const boost::optional<InertialData>& last);

    /// The compact JSON of a quaternion message and of a status message.
    static QString quaternionJson(const Quaternion& q);
    static QString statusJson(const QString& probeModel, bool enabled);
    /// "Orientation is  1.000,  0.000, ...".
    static QString orientationText(const Quaternion& q);

public slots:
    void emitImuStatusJson();
    void updateProbeModel(const QString& probeModel);
    void enableOrientation(bool en);
    void enableStatusUpdates(bool en);

signals:
    void updated(const qov::InertialData& data);
    void jsonUpdated(const QString& message);
    void jsonStatusUpdated(const QString& message);
    void stringUpdated(const QString& orientation);
    void stationaryChanged(bool stationary);
    void hasRawDataChanged(bool en);

private:
    void setHasRawData(bool present);

    InertialData current_;
    QString asString_;
    bool stationary_ = false;
    bool hasRawData_ = false;
    QString probeModel_;
    bool enabled_ = false;
    QTimer* timer_;
    Core& core_;
    std::shared_ptr<FunctionQueue> queue_;
    std::vector<boost::signals2::scoped_connection> subscriptions_;
};

} // namespace qov::model

Q_DECLARE_METATYPE(qov::InertialData)
