/*
 * Declares the tracker of the chosen scanner's connection and the two waits that its state machine
 * uses. Callers feed it through the slots, but several signals are inputs as well: the object's
 * own machine listens to wakeProbe, retryConnection, uploadStarted and others. Results leave
 * through the change signals and the read-only accessors, and bluetoothProbeChanged names the
 * scanner to configure. The machine needs a running event loop, so nothing moves during
 * construction.
 */
#pragma once

#include "core/enums/types/BluetoothEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/Network.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

#include <chrono>

class QState;

namespace qov::probe {

// The two waits follow each other, so a lost link leads to Bluetooth after their sum, 3100 ms by
// default. They are parameters of the constructor and are fixed once the machine is built.
struct ConnectivityIntervals {
    /// How long a dropped TCP link may take to come back before reconfiguring.
    std::chrono::milliseconds reconnectWait{3000};
    /// From reporting the loss to configuring over Bluetooth again.
    std::chrono::milliseconds reconfigureDelay{100};
};

/// Follows the chosen scanner from selection to an up-to-date scanner reached over TCP,
/// through drops, sleep, pauses and unavailability, and asks the Bluetooth side to
/// configure it whenever it is needed.
class Connectivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool probeIsShutdown READ probeIsShutdown NOTIFY probeIsShutdownChanged)
    Q_PROPERTY(bool connectionPaused READ connectionPaused NOTIFY connectionPausedChanged)
    Q_PROPERTY(bool probeUnavailable READ probeUnavailable NOTIFY probeUnavailableChanged)
    Q_PROPERTY(bool settingsPageOpen READ settingsPageOpen WRITE setSettingsPageOpen NOTIFY
                   settingsPageOpenChanged)

public:
    using Intervals = ConnectivityIntervals;

    // The three properties are read once for starting values and then followed through their
    // change signals.
    Connectivity(const PropertyQt<bool>& wifiDirect, const PropertyQt<bool>& wifi24g,
                 const PropertyQt<bool>& canDisconnectBT, QObject* parent = nullptr,
                 Intervals intervals = Intervals());

    const QString& currentProbeID() const { return currentProbeID_; }
    ConnectFor connectFor() const { return connectFor_; }
    const Network& network() const { return network_; }
    bool networkConfigured() const { return networkConfigured_; }
    bool probeIsShutdown() const { return probeIsShutdown_; }
    bool connectionPaused() const { return connectionPaused_; }
    bool probeUnavailable() const { return probeUnavailable_; }
    bool settingsPageOpen() const { return settingsPageOpen_; }
    const QString& errorMessage() const { return errorMessage_; }

signals:
    // Emitted on starting to configure without a TCP link, and also the signal that takes the
    // machine out of the unavailable state.
    void retryConnection();
    void availabilityMismatch();
    // An input to the machine: it pauses a scanner being configured, up to date or dropped, until
    // wakeProbe.
    void uploadStarted();
    void currentProbeIDChanged(QString serial);
    void probeNetworkChanged(probe::Network network);
    // An empty serial, sent with the control purpose, means that configuring has ended and no
    // scanner is wanted over Bluetooth.
    void bluetoothProbeChanged(QString serial, probe::ConnectFor connectFor);
    void networkConfiguredChanged(bool networkConfigured);
    // Ends both sleep and a pause, and configuring then starts over.
    void wakeProbe();
    void connectionLost();
    void probeShutDown(QString serial);
    void probeIsShutdownChanged(bool probeIsShutdown);
    void connectionPausedChanged(bool connectionPaused);
    void probeUnavailableChanged(bool probeUnavailable);
    void settingsPageOpenChanged(bool settingsPageOpen);
    void errorMessageChanged(QString errorMessage);

public slots:
    void onConnectToProbe(QString serial, probe::ConnectFor connectFor);
    void newProbeNetwork(probe::Network network, comm::Availability availability);
    void onErrorOccurred(bluetooth::HandshakeError err);
    void onProbeShutdown();
    void onProbeGrabbed();
    void clearNetworkConfig();
    void setSettingsPageOpen(bool settingsPageOpen);
    void setWifiDirect(bool wifiDirect);
    void setWifi24g(bool wifi24g);
    void onCanDisconnectBT(bool canDisconnectBT);

private:
    void buildMachine(const PropertyQt<bool>& canDisconnectBT, Intervals intervals);
    void setNetwork(const Network& network);
    void setErrorMessage(const QString& text);
    void setProbeIsShutdown(bool value);
    void setConnectionPaused(bool value);
    void setProbeUnavailable(bool value);
    void updateNetworkConfigured();

    QString currentProbeID_;
    ConnectFor connectFor_ = ConnectFor::control;
    bool wifiDirect_;
    bool wifi24g_;
    // Local copy of the input, which the machine treats as the TCP link being up.
    bool canDisconnectBT_;
    // Changed in updateNetworkConfigured alone, which keeps the flag and its signal in step.
    bool networkConfigured_ = false;
    bool probeIsShutdown_ = false;
    bool connectionPaused_ = false;
    bool probeUnavailable_ = false;
    bool settingsPageOpen_ = false;
    QString errorMessage_;
    Network network_;
};

} // namespace qov::probe
