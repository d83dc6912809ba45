/*
 * Ties together what is known about one scanner and what can be asked of it. Advertisements and
 * service readings flow in through updateAdvertisement() and the slots, are cached in members, and
 * go out again as signals when they change. Settings arrive through their own slots and stay as
 * plain copies until a payload is built from them. The link state decides which commands are
 * accepted, so code that adds a command has to fit its checks and state changes to the existing
 * ones.
 */
#pragma once

#include "core/enums/types/CommEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/command/SecureComm.h"
#include "gui/bluetooth/probe/ProbeAdvertisement.h"
#include "gui/bluetooth/services/DisInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::bluetooth {

/// A wireless scanner over BLE: its services, advertised status, link state and the
/// settings it reads; the answers to its requests, the settings and maintenance commands
/// and the monitoring readings.
class Probe : public SecureComm {
    Q_OBJECT

public:
    // onConnected() sets linking, servicesReady() sets ready, powerOn() and networkReconfig() set
    // poweringOn, powerOff() goes back to ready, and onDisconnected() returns to idle. Commands
    // that use readyToExchange() pass only in ready and authenticated; networkReconfig() requires
    // authenticated.
    enum class LinkState { idle, linking, ready, poweringOn, authenticated };

    // The properties are read and connected here but no reference to them is kept, so later values
    // reach the object only through the on... slots.
    Probe(std::shared_ptr<const AppSSL> ssl, const QString& userId,
          const PropertyQt<bool>& developer, const PropertyQt<comm::ListenPolicy>& listenPolicy,
          const PropertyQt<bool>& autoBoot, const PropertyQt<bool>& powerButton,
          const PropertyQt<bool>& soundEnabled, const PropertyQt<bool>& wakeOnShake,
          const PropertyQt<bool>& wifiSearch, const PropertyQt<bool>& testProbe,
          const PropertyQt<int>& shutdownTimeout, const PropertyQt<int>& autoFreeze,
          const PropertyQt<int>& stationaryTimeout, const PropertyQt<comm::Button>& buttonUp,
          const PropertyQt<comm::Button>& buttonDown,
          const PropertyQt<comm::ButtonHold>& buttonUpHold,
          const PropertyQt<comm::ButtonHold>& buttonDownHold, const QBluetoothDeviceInfo& info,
          QObject* parent, std::shared_ptr<Stack> stack = {},
          DeviceIntervals intervals = DeviceIntervals());
    ~Probe() override;

    // A reference to live state: later advertisements and service readings change it, so copy it
    // to compare old with new.
    const ProbeAdvertisement& advert() const { return advert_; }
    const DisInfo& deviceInfo() const { return deviceInfo_; }
    std::int16_t temperature() const { return temperature_; }
    LinkState linkState() const { return linkState_; }
    bool alertOnly() const { return alertOnly_; }
    const QString& userId() const { return userId_; }
    const QByteArray& pendingText() const { return pendingText_; }
    // False until an update brings these bits, since the constructor does not take them from the
    // first advertisement.
    bool statusHighSet() const { return advert_.statusHigh != 0; }

    void servicesReady() override;
    bool updateAdvertisement(const QBluetoothDeviceInfo& info) override;
    // Emits a handshake signal when it refuses, so it should not be polled as if it were a plain
    // getter.
    bool canExchangeData() override;

    bool canAlert();
    // Call it before connecting; it fails on a connected device, and onDisconnected() cancels it.
    bool prepareAlertOnly();
    bool alert(bool high);

    // Answers to the scanner's requests.
    bool sendTime();
    bool sendUserId();
    bool sendCertTLS();
    bool sendApSettings();
    bool sendWfPltInfo();
    bool sendSettings();
    bool getNetwork();
    /// The settings synchronisation payload with the given phone country code.
    std::vector<std::uint8_t> settingsPayload(const QString& countryCode) const;

    // Settings, device information and maintenance.
    bool programSetting(comm::BleInfo item, int value, const QString& text);
    bool requestSetting(comm::BleInfo item);
    // Also writes the text into the cached deviceInfo() for the fields held there, without waiting
    // for an answer from the scanner.
    bool programDeviceInfo(comm::BleInfo item, const QString& text);
    bool requestDeviceInfo(comm::BleInfo item);
    // Also returns true, with nothing sent, when the link is already authenticated.
    bool powerOn();
    bool powerOff();
    // The text is not part of the command that goes out; it is kept in pendingText_ as UTF-8.
    bool networkReconfig(const QString& text);
    bool apReconfig(const QString& text);
    bool wfPltTest(const QString& text);
    bool btPltTest(int channel, int pattern);
    bool getLastSsid();
    bool sshReq();
    bool wipeWifi();
    bool factoryReset();
    bool wipeTestSw();
    bool setMspLogging(int level);
    bool streamZynqLogs();
    bool setLed(int a, int b);

    // Monitoring.
    bool setMonitoring(bool on);
    bool readMonitor();
    bool shutdownBattery();
    bool manageBatteryFeedback(comm::BleInfo item);
    bool manageVoltageFeedback(comm::BleInfo item);

signals:
    // servicesReady() emits this after it has started the services and set the link state to
    // ready, so a receiver may send commands from its slot.
    void deviceReady(QString id, uint8_t batteryLevel, int16_t temp, uint8_t tempLevel,
                     qov::bluetooth::DisInfo info, short rssi);
    void settingValue(QString id, comm::BleInfo nfo, uint8_t val);
    void countryCode(QString id, QString cc);
    // onBattery() emits this only for a level that differs from the cached one.
    void batteryLevel(QString id, uint8_t level);
    void temperatureLevel(QString id, int16_t temp, uint8_t level);
    void disconnectAll(QString id);
    void lowBattery(QString id);
    void tooHot(QString id);
    void shuttingDown(QString id);
    void deviceInfoValue(QString id, comm::BleInfo nfo, QString val);

public slots:
    void onService(const QBluetoothUuid& uuid) override;
    void onConnected() override;
    void onDisconnected() override;
    void onData(const QByteArray& bytes) override;
    void onBattery(uint8_t level);
    void onTemperature(int16_t temp, uint8_t level);
    // This slot and the setting slots after it only replace the local copy. Nothing is sent from
    // here; the scanner learns a new value when a command carries it.
    void onDeveloper(bool en) { developer_ = en; }
    void onListenPolicy(comm::ListenPolicy policy) { listenPolicy_ = policy; }
    void onAutoBoot(bool en) { autoBoot_ = en; }
    void onPowerButton(bool en) { powerButton_ = en; }
    void onSoundEnabled(bool en) { soundEnabled_ = en; }
    void onWakeOnShake(bool en) { wakeOnShake_ = en; }
    void onWiFiSearch(bool en) { wifiSearch_ = en; }
    void onTestProbe(bool en) { testProbe_ = en; }
    void onShutdownTimeout(int tm) { shutdownTimeout_ = tm; }
    void onAutoFreeze(int tm) { autoFreeze_ = tm; }
    void onStationaryTimeout(int tm) { stationaryTimeout_ = tm; }
    void onButtonUp(comm::Button fn) { buttonUp_ = fn; }
    void onButtonDown(comm::Button fn) { buttonDown_ = fn; }
    void onButtonUpHold(comm::ButtonHold fn) { buttonUpHold_ = fn; }
    void onButtonDownHold(comm::ButtonHold fn) { buttonDownHold_ = fn; }
    void onNewUser(QString dir, QString id);

private:
    void dispatch();
    void sendNotify();
    /// Ready to exchange: the device is ready and then the handshake allows commands.
    bool readyToExchange();
    QString payloadText() const;

    // Written by advertisements and also by the battery and temperature services, so the levels
    // here are whichever arrived last.
    ProbeAdvertisement advert_;
    DisInfo deviceInfo_;
    std::int16_t temperature_ = 0;
    LinkState linkState_ = LinkState::idle;
    // While true, onService() creates nothing but the alert service.
    bool alertOnly_ = false;
    QString userId_;
    // One slot shared by networkReconfig(), apReconfig() and wfPltTest(): a later call replaces
    // the text of an earlier one.
    QByteArray pendingText_;
    // This and the setting copies below have no default values, so the constructor must initialise
    // each of them; a new setting also needs its connect call and slot.
    bool developer_;
    comm::ListenPolicy listenPolicy_;
    bool autoBoot_;
    bool powerButton_;
    bool soundEnabled_;
    bool wakeOnShake_;
    bool wifiSearch_;
    bool testProbe_;
    int shutdownTimeout_;
    int autoFreeze_;
    int stationaryTimeout_;
    comm::Button buttonUp_;
    comm::Button buttonDown_;
    comm::ButtonHold buttonUpHold_;
    comm::ButtonHold buttonDownHold_;
};

} // namespace qov::bluetooth
