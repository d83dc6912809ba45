/*
 * Keeps the state of one scanner in step with its Bluetooth link. The constructor copies the
 * settings and subscribes to their changes; onConnected(), onService() and servicesReady() then
 * take the link from linking to ready, and onDisconnected() returns it to idle. Battery and
 * temperature readings from the services go into the same advert_ that advertisements fill, so
 * both sources share one picture of the device. Commands and alerts pass through isReady() and
 * canExchangeData() before anything is sent.
 */
#include "gui/bluetooth/probe/Probe.h"

#include "core/log/Log.h"
#include "gui/bluetooth/services/Alert.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DataExchange.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "gui/bluetooth/services/Temperature.h"
#include "gui/bluetooth/stack/MetaTypes.h"

#include <utility>

namespace qov::bluetooth {

// Each property is read once for its present value and then connected, because a change signal
// alone would leave the members unset until the first change.
Probe::Probe(std::shared_ptr<const AppSSL> ssl, const QString& userId,
             const PropertyQt<bool>& developer, const PropertyQt<comm::ListenPolicy>& listenPolicy,
             const PropertyQt<bool>& autoBoot, const PropertyQt<bool>& powerButton,
             const PropertyQt<bool>& soundEnabled, const PropertyQt<bool>& wakeOnShake,
             const PropertyQt<bool>& wifiSearch, const PropertyQt<bool>& testProbe,
             const PropertyQt<int>& shutdownTimeout, const PropertyQt<int>& autoFreeze,
             const PropertyQt<int>& stationaryTimeout, const PropertyQt<comm::Button>& buttonUp,
             const PropertyQt<comm::Button>& buttonDown,
             const PropertyQt<comm::ButtonHold>& buttonUpHold,
             const PropertyQt<comm::ButtonHold>& buttonDownHold, const QBluetoothDeviceInfo& info,
             QObject* parent, std::shared_ptr<Stack> stack, DeviceIntervals intervals)
    : SecureComm(std::move(ssl), info, parent, std::move(stack), intervals), userId_(userId),
      developer_(developer.get()), listenPolicy_(listenPolicy.get()), autoBoot_(autoBoot.get()),
      powerButton_(powerButton.get()), soundEnabled_(soundEnabled.get()),
      wakeOnShake_(wakeOnShake.get()), wifiSearch_(wifiSearch.get()), testProbe_(testProbe.get()),
      shutdownTimeout_(shutdownTimeout.get()), autoFreeze_(autoFreeze.get()),
      stationaryTimeout_(stationaryTimeout.get()), buttonUp_(buttonUp.get()),
      buttonDown_(buttonDown.get()), buttonUpHold_(buttonUpHold.get()),
      buttonDownHold_(buttonDownHold.get()) {
    registerBluetoothTypes();
    // Slots and their parameter types are given as text, so the compiler does not check them: a
    // slot renamed or retyped in the class must be changed here as well.
    const QList<QByteArray> boolType{"bool"};
    const QList<QByteArray> intType{"int"};
    const QList<QByteArray> buttonType{"comm::Button"};
    const QList<QByteArray> holdType{"comm::ButtonHold"};
    developer.connect(this, "onDeveloper", boolType);
    listenPolicy.connect(this, "onListenPolicy", {"comm::ListenPolicy"});
    autoBoot.connect(this, "onAutoBoot", boolType);
    powerButton.connect(this, "onPowerButton", boolType);
    soundEnabled.connect(this, "onSoundEnabled", boolType);
    wakeOnShake.connect(this, "onWakeOnShake", boolType);
    wifiSearch.connect(this, "onWiFiSearch", boolType);
    testProbe.connect(this, "onTestProbe", boolType);
    shutdownTimeout.connect(this, "onShutdownTimeout", intType);
    autoFreeze.connect(this, "onAutoFreeze", intType);
    stationaryTimeout.connect(this, "onStationaryTimeout", intType);
    buttonUp.connect(this, "onButtonUp", buttonType);
    buttonDown.connect(this, "onButtonDown", buttonType);
    buttonUpHold.connect(this, "onButtonUpHold", holdType);
    buttonDownHold.connect(this, "onButtonDownHold", holdType);
    // An advertisement that cannot be decoded leaves the defaults. Because the two fields left out
    // stay 0, a first update in which either is nonzero counts as a change even if the rest is
    // equal.
    if (const auto a = parseProbeAdvertisement(info)) {
        // The high status bits and the status word wait for the first update.
        advert_.battery = a->battery;
        advert_.temperatureLevel = a->temperatureLevel;
        advert_.statusLow = a->statusLow;
        advert_.statusMid = a->statusMid;
        advert_.statusFlag = a->statusFlag;
    }
}

Probe::~Probe() = default;

// Returns true only when something changed, so undecodable data and a repeat of the known status
// look alike to the caller. The comparison includes the levels that the battery and temperature
// services wrote into advert_.
bool Probe::updateAdvertisement(const QBluetoothDeviceInfo& info) {
    const auto a = parseProbeAdvertisement(info);
    if (!a || *a == advert_) {
        return false;
    }
    advert_ = *a;
    return true;
}

// Called with one service identifier at a time; identifiers that match no branch are ignored. The
// alert branch stands before the alertOnly_ test so that an alert-only connection still gets the
// one service it needs.
void Probe::onService(const QBluetoothUuid& uuid) {
    if (uuid == Alert::uuid()) {
        QOV_LOG(trace) << "Adding immediate alert service";
        addService(std::make_unique<Alert>(createServiceObject(uuid), this), true);
        return;
    }
    if (alertOnly_) {
        return;
    }
    if (uuid == DeviceInformation::uuid()) {
        QOV_LOG(trace) << "Adding device information service";
        addService(std::make_unique<DeviceInformation>(createServiceObject(uuid), this));
    } else if (uuid == Battery::uuid()) {
        QOV_LOG(trace) << "Adding battery service";
        auto battery = std::make_unique<Battery>(createServiceObject(uuid), this);
        // The signal is connected before the move, since battery.get() would be null once
        // ownership has gone to addService().
        connect(battery.get(), &Battery::data, this, &Probe::onBattery);
        addService(std::move(battery));
    } else if (uuid == Temperature::uuid()) {
        QOV_LOG(trace) << "Adding health thermometer service";
        auto temperature = std::make_unique<Temperature>(createServiceObject(uuid), this);
        connect(temperature.get(), &Temperature::data, this, &Probe::onTemperature);
        addService(std::move(temperature));
    } else if (uuid == DataExchange::uuid()) {
        QOV_LOG(trace) << "Adding data exchange service";
        auto exchange = std::make_unique<DataExchange>(createServiceObject(uuid), this);
        connect(exchange.get(), &DataExchange::data, this, &Probe::onData);
        addService(std::move(exchange));
    }
}

// Starts each service and then copies its values, so the cached battery, temperature and device
// information are in place before deviceReady carries them out. A service that is absent leaves
// the earlier value.
void Probe::servicesReady() {
    for (Service* s : services()) {
        s->start();
        if (const auto* battery = qobject_cast<Battery*>(s)) {
            advert_.battery = battery->level();
        } else if (const auto* temperature = qobject_cast<Temperature*>(s)) {
            temperature_ = temperature->temp();
            advert_.temperatureLevel = temperature->level();
        } else if (const auto* dis = qobject_cast<DeviceInformation*>(s)) {
            deviceInfo_ = dis->info();
        }
    }
    // Set before the signal is emitted, so that a directly connected slot which sends a command at
    // once already passes canExchangeData().
    linkState_ = LinkState::ready;
    emit deviceReady(id(), advert_.battery, temperature_, advert_.temperatureLevel, deviceInfo_,
                     rssi());
}

// Refuses in idle, linking and poweringOn. A refusal also emits waitForHandshake, so calling this
// is not a silent query.
bool Probe::canExchangeData() {
    if (linkState_ == LinkState::ready || linkState_ == LinkState::authenticated) {
        return true;
    }
    QOV_LOG(error) << "not ready to exchange data";
    emit handshake(id(), HandshakeMsg::waitForHandshake);
    return false;
}

bool Probe::readyToExchange() {
    // The order matters: when isReady() is false the second call is skipped, and no
    // waitForHandshake signal goes out for a device that is not ready at all.
    return isReady() && canExchangeData();
}

void Probe::onConnected() {
    // The state changes before the base class runs, so whatever it triggers sees linking and not
    // the state of the previous connection.
    linkState_ = LinkState::linking;
    SecureComm::onConnected();
}

void Probe::onDisconnected() {
    // Alert-only mode lasts for one connection; left set, it would make onService() skip the other
    // services next time.
    alertOnly_ = false;
    linkState_ = LinkState::idle;
    SecureComm::onDisconnected();
}

// Only the identifier is used. Inside this method id is the parameter and hides the device's id().
void Probe::onNewUser(QString, QString id) {
    userId_ = std::move(id);
}

void Probe::onBattery(uint8_t level) {
    // A repeated level emits nothing, including one equal to the level already known from an
    // advertisement.
    if (level == advert_.battery) {
        return;
    }
    advert_.battery = level;
    emit batteryLevel(id(), level);
}

void Probe::onTemperature(int16_t temp, uint8_t level) {
    // Either value changing is enough to emit, so a new temperature within the same level is still
    // reported.
    if (temp == temperature_ && level == advert_.temperatureLevel) {
        return;
    }
    temperature_ = temp;
    advert_.temperatureLevel = level;
    emit temperatureLevel(id(), temp, level);
}

// True when a command could be sent now and an alert service was found. While the handshake is
// unfinished it emits waitForHandshake, as canExchangeData() does.
bool Probe::canAlert() {
    if (!isReady() || !canExchangeData()) {
        return false;
    }
    for (const Service* s : services()) {
        if (s->serviceUuid() == Alert::uuid()) {
            return true;
        }
    }
    return false;
}

// Must come before the connection, because onService() reads the flag as the services are
// reported. On a connected device it changes nothing and returns false.
bool Probe::prepareAlertOnly() {
    if (isConnected()) {
        return false;
    }
    alertOnly_ = true;
    return true;
}

// The two checks of readyToExchange() are made separately here so that each refusal has its own
// log message. True means the request was handed to the first alert service, not that the scanner
// confirmed it.
bool Probe::alert(bool high) {
    if (!isReady()) {
        QOV_LOG(error) << "cannot alert, device is not ready";
        return false;
    }
    if (!canExchangeData()) {
        QOV_LOG(error) << "cannot alert, handshaking with device";
        return false;
    }
    for (Service* s : services()) {
        if (auto* a = qobject_cast<Alert*>(s)) {
            a->alert(high);
            return true;
        }
    }
    QOV_LOG(error) << "could not send alert, service not discovered";
    return false;
}

} // namespace qov::bluetooth

#include "moc_Probe.cpp"
