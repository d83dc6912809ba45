#pragma once

#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/CommEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/DesiredWifi.h"
#include "core/probe/Network.h"
#include "core/probe/NetworkReport.h"
#include "gui/probe/Status.h"

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QState;
class QStateMachine;
class QTimer;

namespace qov::bluetooth {
class Probe;
}

namespace qov::probe {

struct ConfigureIntervals {
    /// Between attempts to connect, and to disconnect.
    std::chrono::milliseconds retry{1000};
    /// Connecting this long is reported once through cannotConnect.
    std::chrono::milliseconds giveUp{300000};
    /// The first network report must arrive this soon after powering on.
    std::chrono::milliseconds powerOnWait{60000};
    /// Before deciding how to reconfigure.
    std::chrono::milliseconds reconfigWait{1000};
    /// The longest wait for the shutdown notice when powering off.
    std::chrono::milliseconds powerOffWait{2000};
    /// How long a quick alert keeps the link.
    std::chrono::milliseconds alertHold{250};
};

/// One scanner found over Bluetooth: connects it, lets the secure handshake run, powers it
/// on, checks its Wi-Fi against the user's wishes, reconfigures it when needed and
/// publishes its network; on request powers it off, disconnects or makes it alert.
class Configure : public QObject {
    Q_OBJECT

public:
    using Intervals = ConfigureIntervals;

    Configure(std::unique_ptr<bluetooth::Probe> probe, const DesiredWifi& desired,
              bool shouldConnect, ConnectFor connectFor, QObject* parent = nullptr,
              Intervals intervals = Intervals());
    ~Configure() override;

    bluetooth::Probe& probe() const { return *probe_; }
    QString id() const;
    QString serial() const;
    Status status() const;
    int connectionStep() const { return connectionStep_; }
    bool shouldConnect() const { return shouldConnect_; }
    ConnectFor connectFor() const { return connectFor_; }
    const DesiredWifi& desiredWifi() const { return desired_; }
    bool wifiMismatch() const { return wifiMismatch_; }
    bool wifiPasswordNeeded() const { return wifiPasswordNeeded_; }
    const Network& network() const { return network_; }
    comm::Availability availability() const { return availability_; }
    const QString& bluetoothStatus() const { return bluetoothStatus_; }

    void updateDeviceInfo(const QBluetoothDeviceInfo& info);
    void setShouldConnect(bool shouldConnect, ConnectFor connectFor);
    void setDesiredWifi(const DesiredWifi& desired);
    void clearNetwork();
    void powerOff();
    void updateSent();
    void alert(bool high);
    bool factoryReset();
    bool beginBtPltTest(int channel, int pattern);
    bool beginWfPltTest(int channel, int bandwidth, int power, int rate, int mpdu, int packetDelay,
                        int guardInterval, const QString& mac);
    bool programDeviceInfo(comm::BleInfo requestType, const QString& data);
    bool programSetting(comm::BleInfo requestType, std::uint8_t val, const QString& data);

signals:
    void statusChanged(qov::probe::Status status);
    void cannotConnect(QString id);
    void wifiPasswordNeededChanged(QString id, bool wifiPasswordNeeded);
    void networkChanged(QString id, probe::Network network, comm::Availability availability);
    void bluetoothStatusChanged(QString id, QString bluetoothStatus);
    void connectionStepChanged(QString id, int connectionStep);
    void probeShutdown(QString id);
    void gotNetworkInfo();
    void powerOnFailed();
    void connectDisconnectFailed();
    void startPowerOff();
    void startQuickAlert();
    void shouldConnectChanged(bool shouldConnect);
    void wifiMismatchChanged(bool wifiMismatch);
    /// The desired network's name or password holds a comma or a line feed, which the
    /// scanner's text cannot carry: nothing is sent.
    void networkCannotTravel(QString id);

public slots:
    void onNetworkInfo(QString id, QString network);

private:
    void buildMachine(const Intervals& intervals);
    void publish(const Network& network, comm::Availability availability);
    void setStep(int step);
    void updateWifiState();
    void onHandshake(bluetooth::HandshakeMsg msg, const QString& text);
    void reconfigure();
    void publishReport();
    void emitStatus();

    std::unique_ptr<bluetooth::Probe> probe_;
    DesiredWifi desired_;
    ConnectFor connectFor_;
    bool quickAlertHigh_ = false;
    std::optional<NetworkReport> report_;
    Network network_;
    comm::Availability availability_{};
    QString bluetoothStatus_ = QStringLiteral("Disconnected");
    int connectionStep_ = 0;
    bool shouldConnect_;
    bool wifiMismatch_ = true;
    bool wifiPasswordNeeded_ = false;
    bool cannotConnectReported_ = false;
    QStateMachine* machine_ = nullptr;
    /// A quick alert asked for before the machine ran, which it takes once it runs.
    bool alertPending_ = false;
};

} // namespace qov::probe
