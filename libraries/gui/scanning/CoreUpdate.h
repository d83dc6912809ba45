#pragma once

// Keeps the scanner's imaging in step with the application during a scanning session:
// uploads the script set the context switch evaluated, allows imaging while the page and
// the application are in front, runs or stops the sequence, and republishes the scanner's
// freeze reports as signals and sticky reason flags.

#include "core/comm/Error.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/parameter/Map.h"
#include "core/qt/PropertyQt.h"
#include "core/wire/Events.h"

#include <QObject>
#include <QString>

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace qov {

class Core;
class FunctionQueue;
struct Probe;
struct UserControlsCalc;
namespace sequence {
struct Script;
struct Sequences;
} // namespace sequence

class CoreUpdate : public QObject {
    Q_OBJECT

public:
    /// A yes/no question to the user (question, detail); true is yes. May be empty.
    using AskUser = std::function<bool(QString, QString)>;

    /// Throws std::runtime_error when a property's change signal cannot reach its slot.
    /// `retryDelay` is how long a failed upload waits before it is tried again.
    CoreUpdate(AskUser askUser, const PropertyQt<Qt::ApplicationState>& applicationState,
               Core* core, std::shared_ptr<const FunctionQueue> queue,
               const PropertyQt<bool>& probeUpToDate,
               const PropertyQt<connectivity::Optimization>& wifiOptimization,
               QObject* parent = nullptr,
               std::chrono::milliseconds retryDelay = std::chrono::seconds(1));
    ~CoreUpdate() override;

    /// Whether the scanner holds the current script set; changes emit onProbeReady.
    const PropertyQt<bool>& probeReady() const { return probeReady_; }
    /// 0 stopped, 1 running, 2 unknown: from the answer to the newest run or stop request and
    /// the scanner's own reports (a run while the probe is not ready stays unknown).
    int runState() const { return runState_; }
    bool retryPending() const;

    void setScripts(std::shared_ptr<const sequence::Script> script,
                    std::shared_ptr<const sequence::Sequences> sequences,
                    std::shared_ptr<const Probe> probe,
                    std::shared_ptr<const UserControlsCalc> userControls,
                    std::shared_ptr<const parameter::Map> parameters);
    void setImagingHeld(bool held);

    bool stationary() const { return stationary_; }
    bool noContact() const { return noContact_; }
    bool wakeOnShake() const { return wakeOnShake_; }
    bool voltageError() const { return voltageError_; }
    bool poorAp() const { return poorAp_; }
    bool poorWifi() const { return poorWifi_; }
    void setStationary(bool value);
    void setNoContact(bool value);
    void setWakeOnShake(bool value);
    void setVoltageError(bool value);
    void setPoorAp(bool value);
    void setPoorWifi(bool value);

signals:
    void onProbeReady(bool probeReady);
    void onError(std::string message);
    void onSuccess();
    void onProbeRunStop(qov::FreezeInfo info);
    void stationaryChanged(bool stationary);
    void noContactChanged(bool noContact);
    void wakeOnShakeChanged(bool wakeOnShake);
    void voltageErrorChanged(bool voltageError);
    void poorApChanged(bool poorAp);
    void poorWifiChanged(bool poorWifi);
    void optimizingWifi();
    void poorNetworkIgnored();
    /// The scanner answered a run request without error while imaging is still wanted (no
    /// hold and no stop since): it runs now, whether or not it reports its run.
    void onSequenceStarted();

public slots:
    void stopProbeSleep();
    void optimizeWifi();
    void dismissWifi();
    void debugNetwork();
    void onScanningPageActive(bool scanningPageActive);
    void onProbeUpToDate(bool probeUpToDate);
    void onWifiOptimization(qov::connectivity::Optimization opt);
    void newApplicationState(Qt::ApplicationState state);

private:
    using Done = std::function<void(const boost::optional<driver::Error>&)>;

    void loadScripts();
    /// `epoch` is the readiness epoch in which the upload was sent.
    void uploadDone(std::uint64_t epoch, const boost::optional<driver::Error>& error);
    void setProbeReady(bool ready);
    /// The probe is unready, and uploads already sent can no longer make it ready.
    void withdrawReadiness();
    /// The probe is up to date and holds the current set: imaging commands may be sent.
    bool ready() const;
    /// Neither held nor in the background.
    bool imagingWanted() const;
    void pushScanningAllowable();
    void startStopImaging();
    void sendStop();
    /// The answer to run or stop request number `request`: the newest one's, without error,
    /// is the scanner's state, and the scanner is run or stopped again if that is not wanted.
    void sequenceAnswered(std::uint64_t request, bool run,
                          const boost::optional<driver::Error>& error);
    void freezeReported(const FreezeInfo& info);
    /// The run state the scanner is known to be in once it ran or stopped (by the answer to
    /// the newest request, or by itself): a run while the probe is not ready may be of a set
    /// the application no longer shows, so it is unknown, and the readiness after the next
    /// upload runs the one it shows.
    int runStateAfter(bool running) const;
    void clearFreezeFlags();
    /// A completion that reports a failure as prefix + error text; success is silent.
    Done reportError(const char* prefix);
    template <class F>
    Done post(F f);

    AskUser askUser_;
    std::shared_ptr<const sequence::Script> script_;
    std::shared_ptr<const sequence::Sequences> sequences_;
    std::shared_ptr<const Probe> probe_;
    std::shared_ptr<const UserControlsCalc> userControls_;
    std::shared_ptr<const parameter::Map> parameters_;
    Core* core_;
    std::shared_ptr<const FunctionQueue> queue_;
    bool probeUpToDate_;
    connectivity::Optimization wifiOptimization_;
    PropertyQt<bool> probeReady_;
    int runState_ = 2;
    /// Counts the run and stop requests sent; an answer counts only if none followed it.
    std::uint64_t runStopRequests_ = 0;
    bool scanningPageActive_ = true;
    bool applicationActive_ = true;
    bool imagingHeld_ = false;
    bool stationary_ = false;
    bool noContact_ = false;
    bool wakeOnShake_ = false;
    bool voltageError_ = false;
    bool poorAp_ = false;
    bool poorWifi_ = false;
    int dismissCount_ = 0;
    /// Counts the withdrawals of readiness; an upload completes against the epoch it was sent in.
    std::uint64_t readinessEpoch_ = 0;
    /// One retry of a failed upload at a time.
    QTimer* retry_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace qov
