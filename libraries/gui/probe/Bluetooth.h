/*
 * Joins the application's settings and commands to one connection procedure per Bluetooth scanner.
 * Settings enter through slots and rest in PropertyQt members, Wi-Fi wishes gather in
 * desiredWifi_, and the procedures sit in configures_ under their device id. The selection is kept
 * as a serial and not as a pointer, so the selected procedure is looked up whenever it is needed.
 * Connection step, status text, network and password need leave through signals that carry no
 * device id, so a listener cannot tell scanners apart by them.
 */
#pragma once

#include "core/crypto/AppSSL.h"
#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/DesiredWifi.h"
#include "core/probe/Network.h"
#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/devices/AdvInfo.h"
#include "gui/bluetooth/devices/Device.h"
#include "gui/probe/Configure.h"
#include "gui/probe/Status.h"

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace qov::bluetooth {
// A forward declaration is enough here, because this header only holds and passes the stack
// through a shared_ptr.
class Stack;
}

namespace qov::probe {

/// Owner of every scanner seen over Bluetooth: makes each one's device and configure
/// procedure, mirrors the user's scanner settings and Wi-Fi wishes to all of them, and
/// republishes the selected scanner's progress. Events of other scanners are only logged.
class Bluetooth : public QObject {
    Q_OBJECT
    Q_PROPERTY(int connectionStep READ connectionStep NOTIFY connectionStepChanged)
    Q_PROPERTY(QString bluetoothStatus READ bluetoothStatus NOTIFY bluetoothStatusChanged)

public:
    /// Asks the user a yes/no question (message, detail); true is yes.
    using Confirm = std::function<bool(QString, QString)>;

    // The settings come as properties and not as plain values, and most have a member of the same
    // type below. The network type, the 2.4 GHz choice and the Wi-Fi network have none.
    // Neighbouring arguments often share a type, so the compiler does not notice two bool or int
    // properties given in the wrong order.
    Bluetooth(Confirm confirm, const PropertyQt<bool>& networkType, const PropertyQt<bool>& wifi24g,
              const PropertyQt<bool>& developer, const PropertyQt<comm::ListenPolicy>& listenPolicy,
              const PropertyQt<bool>& autoBoot, const PropertyQt<bool>& powerButton,
              const PropertyQt<bool>& soundEnabled, const PropertyQt<bool>& wakeOnShake,
              const PropertyQt<bool>& wifiSearch, const PropertyQt<bool>& testProbe,
              const PropertyQt<int>& shutdownTimeout, const PropertyQt<int>& autoFreeze,
              const PropertyQt<int>& stationaryTimeout, const PropertyQt<comm::Button>& buttonUp,
              const PropertyQt<comm::Button>& buttonDown,
              const PropertyQt<comm::ButtonHold>& buttonUpHold,
              const PropertyQt<comm::ButtonHold>& buttonDownHold,
              const PropertyQt<QString, std::int64_t>& wifiNetwork, QObject* parent = nullptr,
              std::shared_ptr<bluetooth::Stack> stack = {},
              ConfigureIntervals intervals = ConfigureIntervals(),
              bluetooth::DeviceIntervals deviceIntervals = bluetooth::DeviceIntervals());
    ~Bluetooth() override;

    // Configure counts from 0, not connected, to 8, ready. The value can fall again, for example
    // from 8 to 6 when a ready scanner sends another network report.
    int connectionStep() const { return connectionStep_.get(); }
    // Returns a reference to the member, so a caller that needs the text of this moment must copy
    // it.
    const QString& bluetoothStatus() const { return bluetoothStatus_; }
    const QString& currentProbeSerial() const { return currentProbeSerial_.get(); }
    // Hands out the property itself, which holds the network and its availability together, so a
    // reader gets both parts from one place.
    const PropertyQt<Network, comm::Availability>& probeNetwork() const { return probeNetwork_; }
    bool wifiPasswordNeeded() const { return wifiPasswordNeeded_; }
    bool searchForSelectedScanner() const { return searchForSelectedScanner_.get(); }
    const DesiredWifi& desiredWifi() const { return desiredWifi_; }
    /// The procedure of a device id; null when that device was never found or was forgotten.
    Configure* configure(const QString& id) const;

    Q_INVOKABLE void alert(bool high);
    Q_INVOKABLE void ssidPassword(QString ssidPassword);
    Q_INVOKABLE void factoryReset();
    Q_INVOKABLE void beginBtPltTest(int channel, int pattern);
    // Takes its values in the same order as Configure::beginWfPltTest. Seven of them are plain
    // int, so a swapped pair compiles without a warning.
    Q_INVOKABLE void beginWfPltTest(int channel, int bandwidth, int power, int rate, int mpdu,
                                    int packetDelay, int guardInterval, QString mac);

signals:
    void disconnectFromProbe();
    void bluetoothIsOn(bool bluetoothOn);
    void ssl(std::shared_ptr<const qov::AppSSL> ssl);
    void statusChanged(qov::probe::Status status);
    void probeSerialsChanged(QStringList serial);
    void connectDisconnectFailed();
    void currentProbeSerialChanged(QString currentProbeSerial);
    void connectionStepChanged(int connectionStep);
    void bluetoothStatusChanged(QString bluetoothStatus);
    void probeNetworkChanged(probe::Network network, comm::Availability availability);
    void wifiPasswordNeededChanged(bool wifiPasswordNeeded);
    void searchForSelectedScannerChanged(bool searchForSelectedScanner);
    void notify(NotificationType type, QString message);
    void errorOccurred(bluetooth::HandshakeError err);
    void probeShutdown();
    void deviceFound(QString serial);
    void newUser(QString userDir, QString userID);
    void commandWasSent(bool sent);
    void developerChanged(bool en);
    void listenPolicyChanged(comm::ListenPolicy policy);
    void autoBootChanged(bool en);
    void powerButtonChanged(bool en);
    void soundEnabledChanged(bool en);
    void wakeOnShakeChanged(bool en);
    void wifiSearchChanged(bool en);
    void testProbeChanged(bool en);
    void shutdownTimeoutChanged(int tm);
    void autoFreezeChanged(int tm);
    void stationaryTimeoutChanged(int tm);
    void buttonUpChanged(comm::Button fn);
    void buttonDownChanged(comm::Button fn);
    void buttonUpHoldChanged(comm::ButtonHold fn);
    void buttonDownHoldChanged(comm::ButtonHold fn);

public slots:
    void onSsl(std::shared_ptr<const qov::AppSSL> sslp);
    void onNewUser(QString dir, QString id);
    // The purpose matters as much as the serial: a Configure asks for a Wi-Fi password or
    // reconfigures the network only when it is ConnectFor::control.
    void onConnectToProbe(QString serial, probe::ConnectFor connectFor);
    // The scanner need not be connected: Configure::alert can open a short link just for the alert
    // and drop it afterwards.
    void onAlertProbe(QString serial, bool high);
    void onPowerOffProbe(QString serial);
    void onClearNetwork(QString serial);
    /// Forgets the procedures of devices the scan did not see and that have no link.
    void onDiscoveryComplete(bluetooth::DiscoveredDevices devices);
    void onProbeFound(QBluetoothDeviceInfo nfo, bluetooth::AdvInfo ai);
    // True stands for Wi-Fi direct. Configure then sends the scanner only a band preference and
    // leaves the wished network name and password out.
    void onNetworkType(bool wifiDirect);
    // In the request that Configure sends, this choice counts only together with Wi-Fi direct,
    // where it selects between two band preferences.
    void onWifi24g(bool en);
    void onWifiNetwork(QString ssid, std::int64_t networkID);
    // The slots from here to onButtonDownHoldChanged only store the value in its property.
    // Whatever else a change has to cause must hang on the property and not on the slot.
    void onDeveloperChanged(bool en) { developer_.set(en); }
    void onListenPolicyChanged(comm::ListenPolicy policy) { listenPolicy_.set(policy); }
    void onAutoBootChanged(bool en) { autoBoot_.set(en); }
    void onPowerButtonChanged(bool en) { powerButton_.set(en); }
    void onSoundEnabledChanged(bool en) { soundEnabled_.set(en); }
    void onWakeOnShakeChanged(bool en) { wakeOnShake_.set(en); }
    void onWiFiSearchChanged(bool en) { wifiSearch_.set(en); }
    void onTestProbeChanged(bool en) { testProbe_.set(en); }
    void onShutdownTimeoutChanged(int tm) { shutdownTimeout_.set(tm); }
    void onAutoFreezeChanged(int tm) { autoFreeze_.set(tm); }
    void onStationaryTimeoutChanged(int tm) { stationaryTimeout_.set(tm); }
    void onButtonUpChanged(comm::Button fn) { buttonUp_.set(fn); }
    void onButtonDownChanged(comm::Button fn) { buttonDown_.set(fn); }
    void onButtonUpHoldChanged(comm::ButtonHold fn) { buttonUpHold_.set(fn); }
    void onButtonDownHoldChanged(comm::ButtonHold fn) { buttonDownHold_.set(fn); }
    void programDeviceInfo(comm::BleInfo requestType, QString data);
    // Overloaded with the shorter form below, so a connect by member pointer has to name the
    // wanted one with qOverload.
    void programSetting(comm::BleInfo requestType, uint8_t val, QString data);
    void programSetting(comm::BleInfo requestType, uint8_t val);
    void onUpdateSent();

private:
    // Takes a serial, while configure() and the keys of configures_ use the device id. Both are
    // QString, so mixing them up compiles.
    Configure* configureFor(const QString& serial) const;
    // Looked up anew at each call and not cached, so no pointer is left dangling when an entry of
    // configures_ is dropped.
    Configure* selected() const { return configureFor(currentProbeSerial()); }
    // Takes a device id because the signals of Configure carry one, while the selection is held as
    // a serial.
    bool isSelected(const QString& id) const;
    const char* selectedText(const QString& id) const;
    void select(const QString& serial);
    // Configure::setDesiredWifi ignores a wish equal to its own copy, so pushing an unchanged wish
    // disturbs nothing, except where a failed join has emptied the password in that copy.
    void pushDesiredWifi();
    void publishTestNetwork();
    void checkSoftware(const bluetooth::DisInfo& info);
    void connectProbe(bluetooth::Probe* probe);
    void connectConfigure(Configure* configure);
    void setConnectionStep(int step) { connectionStep_.set(step); }
    // The status text and the password flag are plain members and not PropertyQt, so writing them
    // directly tells no listener. Change them through their setters.
    void setBluetoothStatus(const QString& text);
    void setWifiPasswordNeeded(bool needed);

    // Calling an empty std::function throws std::bad_function_call, so the constructor needs a
    // real callback if a question is ever asked.
    Confirm confirm_;
    std::shared_ptr<const AppSSL> ssl_;
    std::shared_ptr<bluetooth::Stack> stack_;
    // Kept after construction because a procedure is made when its scanner turns up, which can be
    // much later.
    ConfigureIntervals intervals_;
    bluetooth::DeviceIntervals deviceIntervals_;
    /// By device id; a device missing from a whole scan and without a link is dropped.
    std::map<QString, std::unique_ptr<Configure>> configures_;
    // The master copy of the wish. Each Configure holds its own and may clear the password there
    // after a failed join, so the two can differ until the next push.
    DesiredWifi desiredWifi_;
    PropertyQt<Network, comm::Availability> probeNetwork_;
    PropertyQt<QString> currentProbeSerial_;
    PropertyQt<bool> developer_;
    PropertyQt<comm::ListenPolicy> listenPolicy_;
    PropertyQt<bool> autoBoot_;
    PropertyQt<bool> powerButton_;
    PropertyQt<bool> soundEnabled_;
    PropertyQt<bool> wakeOnShake_;
    PropertyQt<bool> wifiSearch_;
    PropertyQt<bool> testProbe_;
    PropertyQt<int> shutdownTimeout_;
    PropertyQt<int> autoFreeze_;
    PropertyQt<int> stationaryTimeout_;
    PropertyQt<comm::Button> buttonUp_;
    PropertyQt<comm::Button> buttonDown_;
    PropertyQt<comm::ButtonHold> buttonUpHold_;
    PropertyQt<comm::ButtonHold> buttonDownHold_;
    PropertyQt<int> connectionStep_;
    QString bluetoothStatus_ = QStringLiteral("Disconnected");
    ConnectFor connectFor_ = ConnectFor::control;
    bool wifiPasswordNeeded_ = false;
    PropertyQt<bool> searchForSelectedScanner_;
    QString userId_;
};

} // namespace qov::probe
