/*
 * Owns one Configure procedure per discovered scanner, keyed by device id, and publishes the state
 * of the selected one as its own. Discovery creates a probe, wires its signals and hands it to a
 * new procedure. Signals from all of them arrive here, and most are let through only if their id
 * belongs to the selected serial. Selecting another scanner therefore reloads the published state
 * from its procedure and then tells every procedure whether it should connect. Settings, the user
 * and the SSL identity are kept here, so that scanners found later start with the current values.
 */
#include "gui/probe/Bluetooth.h"

#include "core/enumsqt/QNames.h"
#include "core/log/Log.h"
#include "core/probe/Serials.h"
#include "core/util/Architecture.h"
#include "core/util/BootMd5.h"
#include "gui/bluetooth/probe/Probe.h"
#include "gui/probe/MetaTypes.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace qov::probe {

namespace {

// The one connection error that is also reported as Bluetooth being off.
constexpr auto adapterError = QLowEnergyController::InvalidBluetoothAdapterError;

/// The handshake text for the log; a password the scanner shows is left out.
QString loggable(const QString& text) {
    static const QString sshPassword = QStringLiteral("SSH Password: ");
    return text.startsWith(sshPassword) ? sshPassword : text;
}

} // namespace

// Each setting is mirrored in a property of this object: it starts with the input's value and then
// follows it through a slot. Probes are given these mirrors and not the inputs themselves.
Bluetooth::Bluetooth(Confirm confirm, const PropertyQt<bool>& networkType,
                     const PropertyQt<bool>& wifi24g, const PropertyQt<bool>& developer,
                     const PropertyQt<comm::ListenPolicy>& listenPolicy,
                     const PropertyQt<bool>& autoBoot, const PropertyQt<bool>& powerButton,
                     const PropertyQt<bool>& soundEnabled, const PropertyQt<bool>& wakeOnShake,
                     const PropertyQt<bool>& wifiSearch, const PropertyQt<bool>& testProbe,
                     const PropertyQt<int>& shutdownTimeout, const PropertyQt<int>& autoFreeze,
                     const PropertyQt<int>& stationaryTimeout,
                     const PropertyQt<comm::Button>& buttonUp,
                     const PropertyQt<comm::Button>& buttonDown,
                     const PropertyQt<comm::ButtonHold>& buttonUpHold,
                     const PropertyQt<comm::ButtonHold>& buttonDownHold,
                     const PropertyQt<QString, std::int64_t>& wifiNetwork, QObject* parent,
                     std::shared_ptr<bluetooth::Stack> stack, ConfigureIntervals intervals,
                     bluetooth::DeviceIntervals deviceIntervals)
    : QObject(parent), confirm_(std::move(confirm)), stack_(std::move(stack)),
      intervals_(intervals), deviceIntervals_(deviceIntervals),
      probeNetwork_(this, &Bluetooth::probeNetworkChanged, Network(), comm::Availability(0)),
      currentProbeSerial_(this, &Bluetooth::currentProbeSerialChanged, QString()),
      developer_(this, &Bluetooth::developerChanged, developer.get()),
      listenPolicy_(this, &Bluetooth::listenPolicyChanged, listenPolicy.get()),
      autoBoot_(this, &Bluetooth::autoBootChanged, autoBoot.get()),
      powerButton_(this, &Bluetooth::powerButtonChanged, powerButton.get()),
      soundEnabled_(this, &Bluetooth::soundEnabledChanged, soundEnabled.get()),
      wakeOnShake_(this, &Bluetooth::wakeOnShakeChanged, wakeOnShake.get()),
      wifiSearch_(this, &Bluetooth::wifiSearchChanged, wifiSearch.get()),
      testProbe_(this, &Bluetooth::testProbeChanged, testProbe.get()),
      shutdownTimeout_(this, &Bluetooth::shutdownTimeoutChanged, shutdownTimeout.get()),
      autoFreeze_(this, &Bluetooth::autoFreezeChanged, autoFreeze.get()),
      stationaryTimeout_(this, &Bluetooth::stationaryTimeoutChanged, stationaryTimeout.get()),
      buttonUp_(this, &Bluetooth::buttonUpChanged, buttonUp.get()),
      buttonDown_(this, &Bluetooth::buttonDownChanged, buttonDown.get()),
      buttonUpHold_(this, &Bluetooth::buttonUpHoldChanged, buttonUpHold.get()),
      buttonDownHold_(this, &Bluetooth::buttonDownHoldChanged, buttonDownHold.get()),
      connectionStep_(this, &Bluetooth::connectionStepChanged, 0),
      searchForSelectedScanner_(this, &Bluetooth::searchForSelectedScannerChanged, false) {
    registerProbeTypes();
    // Slots and parameter types are named by strings, which the compiler does not check. Renaming
    // a slot or changing its parameter means changing the string here as well.
    developer.connect(this, "onDeveloperChanged", {"bool"});
    listenPolicy.connect(this, "onListenPolicyChanged", {"comm::ListenPolicy"});
    autoBoot.connect(this, "onAutoBootChanged", {"bool"});
    powerButton.connect(this, "onPowerButtonChanged", {"bool"});
    soundEnabled.connect(this, "onSoundEnabledChanged", {"bool"});
    wakeOnShake.connect(this, "onWakeOnShakeChanged", {"bool"});
    wifiSearch.connect(this, "onWiFiSearchChanged", {"bool"});
    testProbe.connect(this, "onTestProbeChanged", {"bool"});
    shutdownTimeout.connect(this, "onShutdownTimeoutChanged", {"int"});
    autoFreeze.connect(this, "onAutoFreezeChanged", {"int"});
    stationaryTimeout.connect(this, "onStationaryTimeoutChanged", {"int"});
    buttonUp.connect(this, "onButtonUpChanged", {"comm::Button"});
    buttonDown.connect(this, "onButtonDownChanged", {"comm::Button"});
    buttonUpHold.connect(this, "onButtonUpHoldChanged", {"comm::ButtonHold"});
    buttonDownHold.connect(this, "onButtonDownHoldChanged", {"comm::ButtonHold"});
    networkType.connect(this, "onNetworkType", {"bool"});
    wifi24g.connect(this, "onWifi24g", {"bool"});
    wifiNetwork.connect(this, "onWifiNetwork", {"QString", "std::int64_t"});
    // Set directly and not through the slots, as there are no procedures yet to push the values
    // to. A procedure made later receives desiredWifi_ when it is constructed.
    desiredWifi_.wifiDirect = networkType.get();
    desiredWifi_.wifi24g = wifi24g.get();
    desiredWifi_.ssid = wifiNetwork.get<0>();
}

Bluetooth::~Bluetooth() {
    // The procedures' handlers read the members below: they go first.
    configures_.clear();
}

Configure* Bluetooth::configure(const QString& id) const {
    const auto found = configures_.find(id);
    return found == configures_.end() ? nullptr : found->second.get();
}

// The map is keyed by device id, so a serial has to be searched for. One scanner may be present
// under several ids; the first match in the map's order is returned, or null if there is none.
Configure* Bluetooth::configureFor(const QString& serial) const {
    for (const auto& [id, configure] : configures_) {
        if (configure->serial() == serial) {
            return configure.get();
        }
    }
    return nullptr;
}

bool Bluetooth::isSelected(const QString& id) const {
    // An empty serial means that nothing is selected. Without this check a procedure whose own
    // serial is empty would pass for the selected one.
    if (currentProbeSerial().isEmpty()) {
        return false;
    }
    const Configure* c = configure(id);
    return c != nullptr && c->serial() == currentProbeSerial();
}

const char* Bluetooth::selectedText(const QString& id) const {
    return isSelected(id) ? "selected" : "unselected";
}

void Bluetooth::onProbeFound(QBluetoothDeviceInfo nfo, bluetooth::AdvInfo ai) {
    // A scanner that is already known only has its device info refreshed. Its procedure and link
    // are left alone and no signal is raised here.
    if (Configure* known = configure(ai.id)) {
        known->updateDeviceInfo(nfo);
        return;
    }
    // The SSL identity and the user id are passed as they stand now. Later ones reach the probe
    // through the signals wired in connectProbe().
    auto probe = std::make_unique<bluetooth::Probe>(
        ssl_, userId_, developer_, listenPolicy_, autoBoot_, powerButton_, soundEnabled_,
        wakeOnShake_, wifiSearch_, testProbe_, shutdownTimeout_, autoFreeze_, stationaryTimeout_,
        buttonUp_, buttonDown_, buttonUpHold_, buttonDownHold_, nfo, nullptr, stack_,
        deviceIntervals_);
    // Wired while this method still holds the probe; the procedure takes ownership of it below.
    connectProbe(probe.get());
    const bool chosen = ai.serial == currentProbeSerial();
    // The selected serial has turned up, so the search that select() announced is over. The new
    // procedure learns through the same flag that it is the chosen one.
    if (chosen) {
        searchForSelectedScanner_.set(false);
    }
    auto configure = std::make_unique<Configure>(std::move(probe), desiredWifi_, chosen,
                                                 connectFor_, nullptr, intervals_);
    // The raw pointer is taken because the map takes over the owning one. The entry must be in the
    // map before any signal is handled, as the handlers look the id up there and would otherwise
    // treat this scanner as unselected.
    Configure* c = configure.get();
    configures_[ai.id] = std::move(configure);
    connectConfigure(c);

    emit deviceFound(ai.serial);
    // Built after the insertion, so the announced list includes the new scanner.
    QStringList serials;
    for (const auto& entry : configures_) {
        serials << entry.second->serial();
    }
    emit probeSerialsChanged(serials);
    emit statusChanged(c->status());
}

// The handlers ask isSelected() when a signal arrives, not when it is connected, so a change of
// selection takes effect without any rewiring.
void Bluetooth::connectProbe(bluetooth::Probe* probe) {
    connect(probe, &bluetooth::Device::disconnected, this, [this](QString id) {
        QOV_LOG(info) << "Disconnected from Device (probe which is " << selectedText(id) << ")";
    });
    connect(probe, &bluetooth::Device::connectFailed, this,
            [this](QString id, QLowEnergyController::Error error) {
                QOV_LOG(info) << "Disconnected from Device (probe which is " << selectedText(id)
                              << ")";
                if (isSelected(id)) {
                    emit connectDisconnectFailed();
                }
                // An adapter error concerns the computer's own Bluetooth, so it is reported
                // whether or not the failing scanner is the selected one.
                if (error == adapterError) {
                    emit bluetoothIsOn(false);
                }
            });
    connect(probe, &bluetooth::Device::connected, this, [this](QString id) {
        QOV_LOG(info) << "Connected to Device (probe which is " << selectedText(id) << ")";
    });
    connect(probe, &bluetooth::Probe::deviceReady, this,
            [this](QString id, uint8_t, int16_t, uint8_t, bluetooth::DisInfo info, short) {
                // Services could be read, which shows that Bluetooth works, and takes back an
                // earlier report that it was off.
                emit bluetoothIsOn(true);
                QOV_LOG(info) << "Services Ready (probe which is " << selectedText(id) << ")";
                checkSoftware(info);
            });
    // These two pass on a new user or SSL identity to the probes that already exist; onNewUser()
    // and onSsl() emit them.
    connect(this, &Bluetooth::newUser, probe, &bluetooth::Probe::onNewUser);
    connect(this, &Bluetooth::ssl, probe, &bluetooth::SecureComm::onSsl);
    connect(probe, &bluetooth::SecureComm::handshake, this,
            [this](QString id, bluetooth::HandshakeMsg msg, QString str) {
                if (!isSelected(id)) {
                    return;
                }
                // A message without a known name is still logged, under a placeholder.
                const auto name = enums::tryToQString(msg);
                QOV_LOG(info) << (name ? *name : QStringLiteral("HandshakeMsg?")).toStdString()
                              << ": " << loggable(str).toStdString();
            });
    connect(probe, &bluetooth::Probe::tooHot, this, [this](QString id) {
        if (isSelected(id)) {
            emit notify(NotificationType::info, tr("The scanner is too warm to operate."));
        }
    });
    connect(probe, &bluetooth::Probe::lowBattery, this, [this](QString id) {
        if (isSelected(id)) {
            emit notify(NotificationType::info, tr("The scanner's battery is too low to operate."));
        }
    });
    connect(probe, &bluetooth::SecureComm::error, this,
            [this](QString id, bluetooth::HandshakeError err) {
                const auto name = enums::tryToQString(err);
                // Errors are logged for every scanner, with a note on whether it is the selected
                // one, but only those of the selected scanner are passed on.
                QOV_LOG(error) << "Error from " << selectedText(id)
                               << " probe: " << (name ? *name : QStringLiteral("?")).toStdString();
                if (isSelected(id)) {
                    emit errorOccurred(err);
                }
            });
}

// Status changes are forwarded for every scanner. The other signals count only for the selected
// one, because they feed values that exist once here. What an unselected procedure reports is not
// lost: select() reads its current values when it is chosen.
void Bluetooth::connectConfigure(Configure* c) {
    connect(c, &Configure::statusChanged, this, &Bluetooth::statusChanged);
    connect(c, &Configure::connectionStepChanged, this, [this](QString id, int step) {
        if (isSelected(id)) {
            setConnectionStep(step);
        }
    });
    connect(c, &Configure::bluetoothStatusChanged, this, [this](QString id, QString text) {
        if (isSelected(id)) {
            setBluetoothStatus(text);
        }
    });
    connect(c, &Configure::wifiPasswordNeededChanged, this, [this](QString id, bool needed) {
        if (isSelected(id)) {
            setWifiPasswordNeeded(needed);
        }
    });
    connect(c, &Configure::networkChanged, this,
            [this](QString id, Network network, comm::Availability availability) {
                if (isSelected(id)) {
                    probeNetwork_.set(network, availability);
                }
            });
    connect(c, &Configure::cannotConnect, this, [this](QString id) {
        if (isSelected(id)) {
            emit disconnectFromProbe();
        }
    });
    connect(c, &Configure::probeShutdown, this, [this](QString id) {
        if (isSelected(id)) {
            emit probeShutdown();
        }
    });
    connect(c, &Configure::networkCannotTravel, this, [this](QString id) {
        if (isSelected(id)) {
            emit notify(NotificationType::warn,
                        tr("The Wi-Fi network name or password contains a comma or a line "
                           "break, which cannot be sent to the scanner."));
        }
    });
}

void Bluetooth::checkSoftware(const bluetooth::DisInfo& info) {
    const auto arch = version::archOfVersion(info.hardware);
    // Without a recognised architecture there is nothing to compare with, so no warning is given.
    if (!arch) {
        return;
    }
    const QString expected = QString::fromLatin1(version::readBootMd5(*arch));
    // Takes the second comma-separated field: "a,b,c" gives "b". A text without a comma gives an
    // empty string, which counts as a mismatch against any non-empty expected value.
    const QString reported = info.software.section(QLatin1Char(','), 1, 1);
    if (reported != expected) {
        emit notify(NotificationType::warn,
                    tr("The scanner will require a software update once connected via Wi-Fi."));
    }
}

void Bluetooth::onConnectToProbe(QString serial, ConnectFor connectFor) {
    // Stored before select(), because both publishTestNetwork() and the setShouldConnect() calls
    // read it.
    connectFor_ = connectFor;
    select(serial);
}

void Bluetooth::select(const QString& serial) {
    // The serial is set first, so that isSelected() already answers for the new scanner in
    // everything that follows. When set() returns false, none of the steps below run.
    if (!currentProbeSerial_.set(serial)) {
        return;
    }
    // Stays null for a test serial, an empty serial and a scanner not found yet. The published
    // values then fall back to "Disconnected", step 0 and no password needed.
    Configure* chosen = nullptr;
    if (isTestSerial(serial)) {
        publishTestNetwork();
        searchForSelectedScanner_.set(false);
    } else {
        chosen = configureFor(serial);
        if (chosen != nullptr) {
            probeNetwork_.set(chosen->network(), chosen->availability());
        } else {
            probeNetwork_.set(Network(), comm::Availability(0));
        }
        // A search is needed only for a real serial that has no procedure yet. An empty serial
        // just clears the selection.
        searchForSelectedScanner_.set(chosen == nullptr && !serial.isEmpty());
    }
    setWifiPasswordNeeded(chosen != nullptr && chosen->wifiPasswordNeeded());
    setBluetoothStatus(chosen != nullptr ? chosen->bluetoothStatus()
                                         : QStringLiteral("Disconnected"));
    setConnectionStep(chosen != nullptr ? chosen->connectionStep() : 0);
    // Done last, once the published values belong to the new selection. Signals that a procedure
    // raises in response then update those values instead of being overwritten by them.
    for (const auto& entry : configures_) {
        entry.second->setShouldConnect(entry.second->serial() == serial, connectFor_);
    }
}

// A test serial has no procedure to report a network, so one is made up from the serial itself:
// the part before the first '|' is used as the IP address, so "a|b" gives "a". The ports are
// fixed, and availability is 0 when connecting for control and 1 for any other purpose.
void Bluetooth::publishTestNetwork() {
    const QString serial = currentProbeSerial();
    Network n;
    n.ssid = desiredWifi_.ssid;
    n.ipAddress = serial.section(QLatin1Char('|'), 0, 0);
    n.controlPort = 5000;
    n.listenPort = 5828;
    probeNetwork_.set(n, comm::Availability(connectFor_ != ConnectFor::control ? 1 : 0));
}

// Goes to all procedures and not just the selected one, so each has the current wish whenever it
// is told to connect.
void Bluetooth::pushDesiredWifi() {
    for (const auto& entry : configures_) {
        entry.second->setDesiredWifi(desiredWifi_);
    }
}

void Bluetooth::onNetworkType(bool wifiDirect) {
    if (wifiDirect != desiredWifi_.wifiDirect) {
        desiredWifi_.wifiDirect = wifiDirect;
        pushDesiredWifi();
    }
}

void Bluetooth::onWifi24g(bool en) {
    if (en != desiredWifi_.wifi24g) {
        desiredWifi_.wifi24g = en;
        pushDesiredWifi();
    }
}

void Bluetooth::ssidPassword(QString ssidPassword) {
    if (ssidPassword != desiredWifi_.password) {
        desiredWifi_.password = ssidPassword;
        pushDesiredWifi();
    }
}

void Bluetooth::onWifiNetwork(QString ssid, std::int64_t) {
    if (ssid == desiredWifi_.ssid) {
        return;
    }
    desiredWifi_.ssid = ssid;
    // The password belonged to the previous network and must not be sent along with the new name.
    // A password for the new network therefore has to be set after its name.
    desiredWifi_.password.clear();
    pushDesiredWifi();
    // The test network carries a copy of the name, so it is published again when the name changes.
    if (isTestSerial(currentProbeSerial())) {
        publishTestNetwork();
    }
}

void Bluetooth::onSsl(std::shared_ptr<const AppSSL> sslp) {
    // Kept for probes found later, then emitted for those already here.
    ssl_ = std::move(sslp);
    emit ssl(ssl_);
}

void Bluetooth::onNewUser(QString dir, QString id) {
    // Only the id is kept for later probes; the directory goes just to the probes that exist now.
    userId_ = id;
    emit newUser(dir, id);
}

void Bluetooth::alert(bool high) {
    if (Configure* c = selected()) {
        c->alert(high);
    }
}

// This and the next two act on a scanner named by its serial, which need not be the selected one.
// A serial without a procedure is ignored.
void Bluetooth::onAlertProbe(QString serial, bool high) {
    if (Configure* c = configureFor(serial)) {
        c->alert(high);
    }
}

void Bluetooth::onPowerOffProbe(QString serial) {
    if (Configure* c = configureFor(serial)) {
        c->powerOff();
    }
}

void Bluetooth::onClearNetwork(QString serial) {
    if (Configure* c = configureFor(serial)) {
        c->clearNetwork();
    }
}

void Bluetooth::onDiscoveryComplete(bluetooth::DiscoveredDevices devices) {
    // A radio that changes its address would leave one procedure per address behind: those
    // not seen in a whole scan and without a link are forgotten. The selected scanner keeps
    // its procedures until it is seen again, under any address.
    QSet<QString> seen;
    for (const auto& device : devices) {
        seen.insert(device.first);
    }
    const QString selected = currentProbeSerial();
    const auto isChosen = [&](const Configure& c) {
        return !selected.isEmpty() && c.serial() == selected;
    };
    // True if the selected scanner was seen in this scan under any id. Suppose it was known as A
    // and now shows up as B: A may be forgotten. If neither was seen, A is kept.
    const bool selectedSeen =
        std::any_of(configures_.begin(), configures_.end(), [&](const auto& entry) {
            return seen.contains(entry.first) && isChosen(*entry.second);
        });
    // Ids are copied out first, because erasing from the map inside this loop would invalidate the
    // iterator it stands on.
    std::vector<QString> stale;
    for (const auto& [id, c] : configures_) {
        if (!seen.contains(id) && !c->probe().hasLink() && !(isChosen(*c) && !selectedSeen)) {
            stale.push_back(id);
        }
    }
    if (stale.empty()) {
        return;
    }
    QOV_LOG(warn) << "Forgetting scanners not seen in the last Bluetooth scan: " << stale.size();
    for (const QString& id : stale) {
        // Destroys the procedure along with the entry, since the map holds the owning pointer.
        configures_.erase(id);
    }
    QStringList serials;
    for (const auto& entry : configures_) {
        serials << entry.second->serial();
    }
    emit probeSerialsChanged(serials);
}

// Like the setter below, it stays silent when nothing changes, so select() can call both without
// checking and listeners hear only real changes.
void Bluetooth::setBluetoothStatus(const QString& text) {
    if (text != bluetoothStatus_) {
        bluetoothStatus_ = text;
        emit bluetoothStatusChanged(text);
    }
}

void Bluetooth::setWifiPasswordNeeded(bool needed) {
    if (needed != wifiPasswordNeeded_) {
        wifiPasswordNeeded_ = needed;
        emit wifiPasswordNeededChanged(needed);
    }
}

// Maintenance commands, aimed at the selected scanner.

void Bluetooth::factoryReset() {
    Configure* c = selected();
    // Without a way to ask the user, the reset is not carried out at all.
    if (c == nullptr || !confirm_) {
        return;
    }
    if (confirm_(QCoreApplication::translate("factory reset",
                                             "Are you sure you want to perform a Factory Reset?"),
                 QString())) {
        c->factoryReset();
    }
}

void Bluetooth::beginBtPltTest(int channel, int pattern) {
    Configure* c = selected();
    // Both radio tests need a selected scanner at connection step 8. Otherwise the call returns
    // without a signal or a log line.
    if (c == nullptr || c->connectionStep() != 8) {
        return;
    }
    QOV_LOG(info) << "starting ble testing on channel " << channel << " for "
                  << c->serial().toStdString();
    c->beginBtPltTest(channel, pattern);
}

void Bluetooth::beginWfPltTest(int channel, int bandwidth, int power, int rate, int mpdu,
                               int packetDelay, int guardInterval, QString mac) {
    Configure* c = selected();
    if (c == nullptr || c->connectionStep() != 8) {
        return;
    }
    QOV_LOG(info) << "starting wifi testing on channel " << channel << " for "
                  << c->serial().toStdString();
    c->beginWfPltTest(channel, bandwidth, power, rate, mpdu, packetDelay, guardInterval, mac);
}

void Bluetooth::programDeviceInfo(comm::BleInfo requestType, QString data) {
    Configure* c = selected();
    // The outcome is reported in every case: no selected scanner counts as not sent, just like a
    // refused command. Success also publishes the status again.
    if (c != nullptr && c->programDeviceInfo(requestType, data)) {
        emit commandWasSent(true);
        emit statusChanged(c->status());
        return;
    }
    emit commandWasSent(false);
}

void Bluetooth::programSetting(comm::BleInfo requestType, uint8_t val, QString data) {
    Configure* c = selected();
    // With no scanner selected the right-hand side is not evaluated, and false is reported.
    emit commandWasSent(c != nullptr && c->programSetting(requestType, val, data));
}

void Bluetooth::programSetting(comm::BleInfo requestType, uint8_t val) {
    programSetting(requestType, val, QString());
}

void Bluetooth::onUpdateSent() {
    // The notice goes to whichever scanner is selected at this moment. If there is none, only the
    // log records it.
    if (Configure* c = selected()) {
        c->updateSent();
        return;
    }
    QOV_LOG(error) << "Firmware update sent with no selected probe";
}

} // namespace qov::probe

#include "moc_Bluetooth.cpp"
