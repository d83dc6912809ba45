/*
 * Declares a QObject whose read-only properties mirror the latest link percentages and scanner
 * status. Readiness drives a timer, and its ticks request a status and refresh the percentages;
 * incoming frames refresh them too. Notify signals fire on change, whereas the two status signals
 * fire for each successful reply.
 */
#pragma once

// The quality of the Wi-Fi link to the scanner, measured from its image stream, and the
// scanner's own status, polled while it is ready.

#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "core/wire/Status.h"
#include "gui/wifi/LinkWindow.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {
class Core;
class Cine;
} // namespace qov

namespace qov::wifi {

class StatusModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int framePercent READ framePercent NOTIFY framePercentChanged)
    Q_PROPERTY(int qualityPercent READ qualityPercent NOTIFY qualityPercentChanged)
    Q_PROPERTY(int fanStatus READ fanStatus NOTIFY fanStatusChanged)
    Q_PROPERTY(double frameRate READ frameRate NOTIFY frameRateChanged)
    Q_PROPERTY(bool noContact READ noContact NOTIFY noContactChanged)
    Q_PROPERTY(int thermistorError READ thermistorError NOTIFY thermistorErrorChanged)
public:
    /// The monotonic clock of the frames' receive times, ns.
    using Clock = std::function<std::uint64_t()>;
    // Default clock: std::chrono::steady_clock since its epoch, in nanoseconds. A replacement must
    // share the time base of the frames' receive times.
    static std::uint64_t steadyNow();

    // core is held by reference and must outlive the model; cine and probeReady are read and
    // connected here, and no reference to them is stored.
    StatusModel(std::chrono::milliseconds pollingPeriod, Core& core, const Cine& cine,
                const std::shared_ptr<FunctionQueue>& queue, const PropertyQt<bool>& probeReady,
                QObject* parent = nullptr, Clock clock = &StatusModel::steadyNow);
    ~StatusModel() override;

    int framePercent() const { return framePercent_; }
    int qualityPercent() const { return qualityPercent_; }
    int fanStatus() const { return fanStatus_; }
    double frameRate() const { return frameRate_; }
    bool noContact() const { return noContact_; }
    int thermistorError() const { return thermistorError_; }
    std::uint32_t trackedStream() const { return trackedStream_; }

    /// One frame of any stream (the GUI thread's side of the streamed-frame signal).
    void onFrame(std::uint32_t stream, std::int32_t frameId, std::uint64_t scannerTime,
                 std::uint64_t receiveTime);

signals:
    void newStats(qov::StatusInfo info);
    // Emitted for every good reply, changed or not; batteryCharging is true for any charging
    // status other than 0.
    void newStatus(int batteryPercent, bool batteryCharging, int tempPercent, double tempDegrees);
    void framePercentChanged(int framePercent);
    void qualityPercentChanged(int qualityPercent);
    void fanStatusChanged(int fanStatus);
    void frameRateChanged(double frameRate);
    void noContactChanged(bool en);
    // Carries the number of thermistors in error, not a code.
    void thermistorErrorChanged(int errors);

public slots:
    void setProbeReady(bool rdy);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void computeLink(bool send);
    void applyPercentages(int frames, int quality);
    void requestStatus();
    void setFanStatus(int fanStatus);
    void setFrozen(bool frozen) { frozen_ = frozen; }

    std::chrono::milliseconds period_;
    Core& core_;
    std::shared_ptr<FunctionQueue> queue_;
    Clock clock_;
    LinkWindow window_;
    std::uint32_t trackedStream_ = 0;
    // Both percentages start at full, so a link that has not been measured yet raises no change
    // signal and no log line.
    int framePercent_ = 100;
    int qualityPercent_ = 100;
    int fanStatus_ = 0;
    double frameRate_ = 0.0;
    bool noContact_ = false;
    // Atomic because setFrozen() is called directly from the cine's notification and not through
    // the queue.
    std::atomic<bool> frozen_;
    bool probeReady_;
    int thermistorError_ = 0;
    // Qt timer id; 0 means that no polling timer runs.
    int timer_ = 0;
    // Declared last and so destroyed first: the scoped connections disconnect while the other
    // members still exist.
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace qov::wifi
