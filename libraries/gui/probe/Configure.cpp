/*
 * Drives one scanner through connecting, powering on, checking its Wi-Fi against the user's wish,
 * reconfiguring it if needed, and disconnecting. A hierarchical QStateMachine holds the order; its
 * entry actions call the device, and signals of the device or of this class move it on. The
 * methods and the machine share the flags shouldConnect_, wifiMismatch_ and wifiPasswordNeeded_,
 * which must be updated before the signal that makes a state read them. Each network report
 * therefore goes through updateWifiState first and is announced by gotNetworkInfo afterwards. What
 * listeners learn about the network passes through publish.
 */
#include "gui/probe/Configure.h"

#include "core/enumsqt/QNames.h"
#include "core/log/Log.h"
#include "core/probe/ChannelChoice.h"
#include "core/qt/SignalValueTransition.h"
#include "gui/bluetooth/probe/Probe.h"
#include "gui/probe/MetaTypes.h"
#include "gui/probe/StateEntry.h"
#include "gui/system/Choice.h"

#include <QState>
#include <QStateMachine>
#include <QTimer>

#include <utility>

namespace qov::probe {

namespace {

constexpr const char* configureOwner = "Configure";

// Timer intervals are int milliseconds, so a value above about 24 days does not fit.
int ms(std::chrono::milliseconds interval) {
    return static_cast<int>(interval.count());
}

// Tells whether a name or password can be put into a request text. "cafe 2" passes and "cafe,2"
// does not. An empty text passes too, so callers test for emptiness themselves.
bool canTravel(const QString& text) {
    return !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n'));
}

} // namespace

// Takes ownership of the device and copies the wish. A shouldConnect that is true from the start
// needs no signal, because the machine reads the flag when it enters its first state.
Configure::Configure(std::unique_ptr<bluetooth::Probe> probe, const DesiredWifi& desired,
                     bool shouldConnect, ConnectFor connectFor, QObject* parent,
                     Intervals intervals)
    : QObject(parent), probe_(std::move(probe)), desired_(desired), connectFor_(connectFor),
      shouldConnect_(shouldConnect) {
    registerProbeTypes();
    bluetooth::Probe* p = probe_.get();
    connect(p, &bluetooth::Probe::networkInfo, this, &Configure::onNetworkInfo);
    // Shutting down, overheating and a low battery all mean that the scanner is going away, so
    // they share one signal. It clears the published network and ends poweringOff.
    for (auto signal : {&bluetooth::Probe::shuttingDown, &bluetooth::Probe::tooHot,
                        &bluetooth::Probe::lowBattery}) {
        connect(p, signal, this, [this](QString id) { emit probeShutdown(id); });
    }
    // The device's failures are turned into this object's own signals, which the entry actions
    // also emit when a call returns false. An immediate refusal and a later failure thus take the
    // same transition.
    connect(p, &bluetooth::Probe::connectFailed, this, [this] { emit connectDisconnectFailed(); });
    connect(p, &bluetooth::Probe::error, this, [this] { emit powerOnFailed(); });
    // A direct connection runs the handler inside the emit, so step and status text are up to date
    // before the device goes on to its next message.
    connect(
        p, &bluetooth::Probe::handshake, this,
        [this](QString, bluetooth::HandshakeMsg msg, QString text) { onHandshake(msg, text); },
        Qt::DirectConnection);
    connect(p, &bluetooth::Probe::deviceReady, this, &Configure::emitStatus, Qt::DirectConnection);
    connect(p, &bluetooth::Probe::batteryLevel, this, &Configure::emitStatus, Qt::DirectConnection);
    connect(p, &bluetooth::Probe::temperatureLevel, this, &Configure::emitStatus,
            Qt::DirectConnection);
    connect(this, &Configure::probeShutdown, this, &Configure::clearNetwork);
    buildMachine(intervals);
}

Configure::~Configure() {
    // Nothing the device still sends may reach members already gone.
    probe_->disconnect(this);
}

// Transitions set on an outer state hold for the states inside it. That is why losing the wish or
// the link is declared once on connected and not repeated for powerOnStart, ready and the rest.
void Configure::buildMachine(const Intervals& intervals) {
    using statemachine::choice;
    using statemachine::stepIf;
    using statemachine::timeout;
    using statemachine::when;
    bluetooth::Probe* p = probe_.get();
    auto* machine = new QStateMachine(this);
    machine_ = machine;

    QState* notConnected = QOV_STATE(machine, "bluetoothNotConnected", configureOwner);
    QState* connecting = QOV_STATE(machine, "bluetoothConnecting", configureOwner);
    QState* tryConnect = QOV_STATE(connecting, "tryConnect", configureOwner);
    QState* connectFailed = QOV_STATE(connecting, "connectFailed", configureOwner);
    QState* connected = QOV_STATE(machine, "bluetoothIsConnected", configureOwner);
    QState* powerOnStart = QOV_STATE(connected, "powerOnStart", configureOwner);
    QState* isConfigCorrect = QOV_STATE(connected, "isConfigCorrect", configureOwner);
    QState* needConfig = QOV_STATE(connected, "needNetworkConfig", configureOwner);
    QState* waitReconfig = QOV_STATE(needConfig, "waitReconfig", configureOwner);
    QState* isPasswordNeeded = QOV_STATE(needConfig, "isPasswordNeeded", configureOwner);
    QState* passwordNeeded = QOV_STATE(needConfig, "passwordNeeded", configureOwner);
    QState* startReconfig = QOV_STATE(needConfig, "startReconfig", configureOwner);
    QState* ready = QOV_STATE(connected, "ready", configureOwner);
    QState* poweringOff = QOV_STATE(machine, "poweringOff", configureOwner);
    QState* disconnecting = QOV_STATE(machine, "bluetoothDisconnecting", configureOwner);
    QState* tryDisconnect = QOV_STATE(disconnecting, "tryDisconnect", configureOwner);
    QState* disconnectFailed = QOV_STATE(disconnecting, "disconnectFailed", configureOwner);
    QState* quickAlert = QOV_STATE(machine, "quickAlertState", configureOwner);
    QState* alertConnecting = QOV_STATE(quickAlert, "quickAlertConnecting", configureOwner);
    QState* alertConnected = QOV_STATE(quickAlert, "quickAlertConnected", configureOwner);
    // The machine and each state with children need an initial state; QStateMachine stops with an
    // error when it enters one without.
    machine->setInitialState(notConnected);
    connecting->setInitialState(tryConnect);
    connected->setInitialState(powerOnStart);
    needConfig->setInitialState(waitReconfig);
    disconnecting->setInitialState(tryDisconnect);
    quickAlert->setInitialState(alertConnecting);

    onEntry(notConnected, [this] { setStep(0); });
    // The flag is tested on entry and its change is watched as well, because a signal emitted
    // while another state is active is lost. If the wish turns true during bluetoothDisconnecting,
    // nothing happens there, but the test on entry here starts connecting.
    stepIf(notConnected, connecting, [this] { return shouldConnect_; });
    when(this, &Configure::shouldConnectChanged, true, notConnected, connecting);
    // Only this state reacts to startQuickAlert, so an alert-only link is never opened over a link
    // that is already in use.
    notConnected->addTransition(this, &Configure::startQuickAlert, quickAlert);

    // The parent only sets the timer's lifetime. Leaving connecting does not stop it, which lets
    // it run on across attempts.
    auto* giveUp = new QTimer(connecting);
    giveUp->setSingleShot(true);
    giveUp->setInterval(ms(intervals.giveUp));
    connect(giveUp, &QTimer::timeout, this, [this] {
        // Set before the emit, because a listener may answer at once with setShouldConnect(false),
        // which clears the flag. Set afterwards, it would stay true and suppress the report of the
        // next attempt.
        cannotConnectReported_ = true;
        QOV_LOG(warn) << "Unable to connect to " << serial().toStdString()
                      << " for 5 minutes, deselecting";
        emit cannotConnect(id());
    });
    // A failed attempt drops the link, which passes through bluetoothNotConnected: the
    // time counts from the first attempt until connected or no longer wanted.
    // The report is made once, until connected or no longer wanted.
    const auto stopGivingUp = [this, giveUp] {
        giveUp->stop();
        cannotConnectReported_ = false;
    };
    connect(connecting, &QState::entered, giveUp, [this, giveUp] {
        // Calling start() on a running timer restarts it. Without this test a link that keeps
        // dropping would put the report off for ever.
        if (!giveUp->isActive() && !cannotConnectReported_) {
            giveUp->start();
        }
    });
    connect(connected, &QState::entered, giveUp, stopGivingUp);
    connect(quickAlert, &QState::entered, giveUp, stopGivingUp);
    connect(notConnected, &QState::entered, giveUp, [this, stopGivingUp] {
        // This state is also passed between two attempts, so the count may end here only if the
        // connection is no longer wanted.
        if (!shouldConnect_) {
            stopGivingUp();
        }
    });
    connect(this, &Configure::shouldConnectChanged, giveUp, [stopGivingUp](bool should) {
        if (!should) {
            stopGivingUp();
        }
    });
    // Set on the outer state, so a device that becomes ready during the pause in connectFailed
    // still counts as connected.
    connecting->addTransition(p, &bluetooth::Probe::deviceReady, connected);
    // A true result only means that the attempt has begun; deviceReady or connectFailed tells how
    // it ended. A signal emitted inside an entry action is queued by the machine and handled once
    // the entry is complete.
    onEntry(tryConnect, [this] {
        if (!probe_->connectToDevice()) {
            emit connectDisconnectFailed();
        }
    });
    tryConnect->addTransition(this, &Configure::connectDisconnectFailed, connectFailed);
    timeout(connectFailed, tryConnect, ms(intervals.retry));

    onEntry(connected, [this] { setStep(1); });
    // Catches a wish withdrawn while the link was being made, since connecting has no transition
    // for that.
    stepIf(connected, disconnecting, [this] { return !shouldConnect_; });
    when(this, &Configure::shouldConnectChanged, false, connected, disconnecting);
    connected->addTransition(this, &Configure::startPowerOff, poweringOff);
    connected->addTransition(this, &Configure::powerOnFailed, disconnecting);
    onEntry(powerOnStart, [this] {
        if (!probe_->powerOn()) {
            emit powerOnFailed();
        }
    });
    powerOnStart->addTransition(this, &Configure::gotNetworkInfo, isConfigCorrect);
    // Without a network report in time the link is dropped. If the scanner is still wanted,
    // bluetoothNotConnected starts a new attempt, so this works as a retry from the beginning.
    timeout(powerOnStart, disconnecting, ms(intervals.powerOnWait));
    onEntry(isConfigCorrect, [this] { setStep(6); });
    // The first target is taken when the condition holds. The flag already reflects the new
    // report, because onNetworkInfo updates it before it emits gotNetworkInfo.
    choice(isConfigCorrect, needConfig, ready, [this] { return wifiMismatch_; });
    onEntry(ready, [this] { publishReport(); });
    // A later report is checked like the first one. If it still matches, the step goes from 8 to 6
    // and back to 8, and the entry of ready publishes what changed.
    ready->addTransition(this, &Configure::gotNetworkInfo, isConfigCorrect);
    when(this, &Configure::wifiMismatchChanged, true, ready, needConfig);
    // Leaves from any inner state, even while a password is awaited, for example when the user
    // picks the network that the scanner is already on.
    when(this, &Configure::wifiMismatchChanged, false, needConfig, ready);
    // The pause gives the scanner time to report a fitting network by itself, and it spaces out
    // repeated reconfigurations, since startReconfig returns here after each report.
    timeout(waitReconfig, isPasswordNeeded, ms(intervals.reconfigWait));
    onEntry(isPasswordNeeded, [this] { setStep(7); });
    choice(isPasswordNeeded, passwordNeeded, startReconfig, [this] { return wifiPasswordNeeded_; });
    // The signal carries the id before the flag, so this transition tests the second argument. It
    // fires when the need ends, as when setDesiredWifi brings a usable password.
    passwordNeeded->addTransition(new statemachine::SignalValueTransition<QString, bool>(
        this, QMetaMethod::fromSignal(&Configure::wifiPasswordNeededChanged),
        [](const QString&, bool needed) { return !needed; }, startReconfig));
    onEntry(startReconfig, [this] { reconfigure(); });
    startReconfig->addTransition(this, &Configure::gotNetworkInfo, waitReconfig);

    onEntry(poweringOff, [this] {
        // A refused power-off is handled as if the scanner had shut down, so the machine goes on
        // to disconnect and does not wait for the timeout.
        if (!probe_->powerOff()) {
            emit probeShutdown(id());
        }
    });
    poweringOff->addTransition(this, &Configure::probeShutdown, disconnecting);
    timeout(poweringOff, disconnecting, ms(intervals.powerOffWait));

    // Success is not visible here: the state is left through Device::disconnected below. A failure
    // waits in disconnectFailed and tries again.
    onEntry(tryDisconnect, [this] {
        if (!probe_->disconnectFromDevice()) {
            emit connectDisconnectFailed();
        }
    });
    tryDisconnect->addTransition(this, &Configure::connectDisconnectFailed, disconnectFailed);
    timeout(disconnectFailed, tryDisconnect, ms(intervals.retry));

    onEntry(alertConnecting, [this] {
        // The device has to be set to alert-only before the link is opened, and the short circuit
        // keeps it from connecting if that fails.
        if (!probe_->prepareAlertOnly() || !probe_->connectToDevice()) {
            emit connectDisconnectFailed();
        }
    });
    alertConnecting->addTransition(p, &bluetooth::Probe::deviceReady, alertConnected);
    // Unlike an ordinary connection, a failed quick alert is not retried.
    alertConnecting->addTransition(this, &Configure::connectDisconnectFailed, notConnected);
    onEntry(alertConnected, [this] { probe_->alert(quickAlertHigh_); });
    // The link is held for a while after the alert is sent and only then dropped.
    timeout(alertConnected, disconnecting, ms(intervals.alertHold));

    // Lists the top-level states other than bluetoothNotConnected. A new one must be added here,
    // or losing the link would leave the machine stuck in it.
    for (QState* top : {connecting, connected, poweringOff, disconnecting, quickAlert}) {
        top->addTransition(p, &bluetooth::Device::disconnected, notConnected);
    }
    // The machine runs from the next pass of the event loop; what was asked before then
    // is taken now. Flags are read on entry; only the alert is an event to keep.
    connect(machine, &QStateMachine::started, this, [this] {
        if (std::exchange(alertPending_, false)) {
            emit startQuickAlert();
        }
    });
    machine->start();
}

QString Configure::id() const {
    return probe_->id();
}

QString Configure::serial() const {
    return probe_->serial();
}

// Combines three sources into one snapshot: the device information, the latest advertisement and
// the live link. The device's own serial fills in while the information has none, so a receiver
// can still tell which scanner is meant.
Status Configure::status() const {
    Status s;
    s.info = probe_->deviceInfo();
    if (s.info.serial.isEmpty()) {
        s.info.serial = probe_->serial();
    }
    const bluetooth::ProbeAdvertisement& advert = probe_->advert();
    s.listenPolicy = static_cast<std::uint32_t>(advert.statusMid);
    s.availability = static_cast<std::uint32_t>(advert.statusLow);
    s.batteryPercent = advert.battery;
    s.batteryCharging = advert.statusHigh != 0;
    s.temperatureDegree = probe_->temperature();
    s.temperaturePercent = advert.temperatureLevel;
    s.rssi = probe_->rssi();
    s.bleConnected = probe_->isConnected();
    return s;
}

void Configure::emitStatus() {
    emit statusChanged(status());
}

void Configure::updateDeviceInfo(const QBluetoothDeviceInfo& info) {
    // Both calls run before the test. Joined directly with ||, a changed signal strength would
    // skip the update of the advertisement.
    const bool rssiChanged = probe_->setRssi(info);
    const bool advertChanged = probe_->updateAdvertisement(info);
    if (rssiChanged || advertChanged) {
        emitStatus();
    }
}

void Configure::setShouldConnect(bool shouldConnect, ConnectFor connectFor) {
    // Stored even if the wish itself is unchanged, and ahead of the signal, so whatever reacts to
    // the change reads the new purpose.
    connectFor_ = connectFor;
    if (shouldConnect != shouldConnect_) {
        shouldConnect_ = shouldConnect;
        emit shouldConnectChanged(shouldConnect);
    }
}

void Configure::setDesiredWifi(const DesiredWifi& desired) {
    // After a failed join the password in desired_ is empty, so the same wish given again counts
    // as different here and brings the password back.
    if (desired == desired_) {
        return;
    }
    desired_ = desired;
    updateWifiState();
    // Comes after the flags are settled. With the password "ab,cd" for a network the scanner does
    // not know, wifiPasswordNeeded_ is already true when the listener hears that the text cannot
    // be sent.
    if (!desired_.wifiDirect && (!canTravel(desired_.ssid) || !canTravel(desired_.password))) {
        emit networkCannotTravel(id());
    }
}

void Configure::clearNetwork() {
    publish(Network(), comm::Availability(0));
    // Without a report no password is asked for, so dropping it also withdraws an open password
    // request.
    if (report_) {
        report_.reset();
        updateWifiState();
    }
}

void Configure::powerOff() {
    // Must come before the wish is withdrawn. In the other order, connected would react to
    // shouldConnectChanged first and disconnect without switching the scanner off.
    emit startPowerOff();
    connectFor_ = ConnectFor::control;
    setShouldConnect(false, ConnectFor::control);
    clearNetwork();
}

void Configure::updateSent() {
    // Hides the network but keeps report_, unlike clearNetwork, so the Wi-Fi flags stay as they
    // are.
    publish(Network(), comm::Availability(0));
}

// Uses the open link if the device can alert now. Otherwise the level is stored for the entry of
// quickAlertConnected, and the request waits in alertPending_ if the machine is not running yet.
void Configure::alert(bool high) {
    if (probe_->canAlert()) {
        probe_->alert(high);
        return;
    }
    quickAlertHigh_ = high;
    if (!machine_->isRunning()) {
        alertPending_ = true;
        return;
    }
    emit startQuickAlert();
}

bool Configure::factoryReset() {
    return probe_->factoryReset();
}

bool Configure::beginBtPltTest(int channel, int pattern) {
    return probe_->btPltTest(channel, pattern);
}

bool Configure::beginWfPltTest(int channel, int bandwidth, int power, int rate, int mpdu,
                               int packetDelay, int guardInterval, const QString& mac) {
    return probe_->wfPltTest(
        wifiTestRequest(channel, bandwidth, power, rate, mpdu, packetDelay, guardInterval, mac));
}

bool Configure::programDeviceInfo(comm::BleInfo requestType, const QString& data) {
    return probe_->programDeviceInfo(requestType, data);
}

bool Configure::programSetting(comm::BleInfo requestType, std::uint8_t val, const QString& data) {
    return probe_->programSetting(requestType, val, data);
}

void Configure::onNetworkInfo(QString, QString text) {
    report_ = parseNetworkReport(text);
    if (!report_) {
        QOV_LOG(error) << "Invalid network info received from probe " << serial().toStdString()
                       << ": " << reportTextWithoutPassword(text).toStdString();
        updateWifiState();
        // An unreadable report is announced as well, so powerOnStart does not sit out its timeout.
        // With report_ empty, the check treats the scanner as having reported nothing.
        emit gotNetworkInfo();
        return;
    }
    if (report_->ssid.isEmpty() && !desired_.wifiDirect && !desired_.ssid.isEmpty()) {
        // The scanner could not join the network it was given: ask for the password again.
        desired_.password.clear();
        // Clearing the password is not enough, because a known network never needs one. With the
        // wish "Home" and an empty reported name, removing "Home" from the known list is what
        // makes updateWifiState ask the user.
        report_->knownNetworks.removeAll(desired_.ssid);
    }
    updateWifiState();
    emit gotNetworkInfo();
}

void Configure::publish(const Network& network, comm::Availability availability) {
    // Repeated clearing or an identical report emits nothing, so callers may publish freely
    // without checking first.
    if (network == network_ && availability == availability_) {
        return;
    }
    network_ = network;
    availability_ = availability;
    emit networkChanged(id(), network_, availability_);
}

// The machine sets 0, 1, 6, 7 and 8, while handshake messages set 2, 3 and 5. Listeners must not
// expect the steps to rise without gaps.
void Configure::setStep(int step) {
    if (step != connectionStep_) {
        connectionStep_ = step;
        emit connectionStepChanged(id(), step);
    }
}

// Derives both flags from purpose, wish and report; for a purpose other than control both are
// false. With the wish "Home", no password and only "Office" known, a password is needed; once
// "Home" is in the known list, it is not.
void Configure::updateWifiState() {
    const bool control = connectFor_ == ConnectFor::control;
    const bool passwordNeeded = control && !desired_.wifiDirect && report_ &&
                                !report_->knownNetworks.contains(desired_.ssid) &&
                                // One that cannot travel is asked for again.
                                (desired_.password.isEmpty() || !canTravel(desired_.password));
    // Settled before wifiMismatchChanged goes out, because that signal can lead the machine into
    // needNetworkConfig, where isPasswordNeeded reads this flag.
    if (passwordNeeded != wifiPasswordNeeded_) {
        wifiPasswordNeeded_ = passwordNeeded;
        emit wifiPasswordNeededChanged(id(), passwordNeeded);
    }
    const bool matches = networkMatches(desired_, report_);
    const bool mismatch = control && !matches;
    // Returning here also keeps the log quiet while repeated reports lead to the same result.
    if (mismatch == wifiMismatch_) {
        return;
    }
    wifiMismatch_ = mismatch;
    emit wifiMismatchChanged(mismatch);
    if (report_ && control) {
        if (report_->wifiDirect) {
            QOV_LOG(info) << "Probe is on WiFi direct " << report_->ssid.toStdString()
                          << ", which is the " << (matches ? "correct" : "incorrect")
                          << " configuration";
        } else {
            QOV_LOG(info) << "Probe is not on WiFi direct, and is on "
                          << (matches                   ? "the correct"
                              : report_->ssid.isEmpty() ? "no"
                                                        : "the wrong")
                          << " network";
        }
    }
}

void Configure::onHandshake(bluetooth::HandshakeMsg msg, const QString& text) {
    switch (msg) {
    case bluetooth::HandshakeMsg::booted:
        setStep(2);
        break;
    case bluetooth::HandshakeMsg::sendingUser:
        setStep(3);
        break;
    case bluetooth::HandshakeMsg::sendingTls:
        setStep(5);
        break;
    // Other messages leave the step alone but still change the status text below.
    default:
        break;
    }
    const auto name = enums::tryToQString(msg);
    // A message without a known name is shown as a question mark, so the text "x" becomes "? x".
    const QString status = (name ? *name : QStringLiteral("?")) + QLatin1Char(' ') + text;
    if (status != bluetoothStatus_) {
        bluetoothStatus_ = status;
        emit bluetoothStatusChanged(id(), bluetoothStatus_);
    }
}

void Configure::reconfigure() {
    // The old network data stops being valid once the scanner is told to change, so listeners lose
    // it before the request goes out.
    publish(Network(), comm::Availability(0));
    if (desired_.wifiDirect) {
        QOV_LOG(info) << "Reconfiguring WiFi direct to with 2.4ghz: " << (desired_.wifi24g ? 1 : 0);
        probe_->networkReconfig(wifiDirectRequest(desired_.wifi24g ? QStringLiteral("pref2")
                                                                   : QStringLiteral("pref5")));
        return;
    }
    const bool known = report_ && report_->knownNetworks.contains(desired_.ssid);
    // For a network the scanner already knows, the password is left out even if the user gave one.
    // A comma in that password then does no harm, while one in the name still yields an empty
    // request.
    const QString request = networkRequest(desired_.ssid, known ? QString() : desired_.password);
    if (request.isEmpty()) {
        // A comma or line feed cannot travel in the text; the password is not logged.
        QOV_LOG(error) << "Unable to reconfigure WiFi: the network name or password holds a "
                          "comma or a line feed";
        emit networkCannotTravel(id());
        return;
    }
    if (known) {
        QOV_LOG(info) << "Reconfiguring WiFi to a known SSID";
        if (!probe_->networkReconfig(request)) {
            QOV_LOG(error) << "Unable to reconfigure WiFi to a known SSID";
        }
        return;
    }
    QOV_LOG(info) << "Reconfiguring WiFi to an SSID with a password provided by the user";
    probe_->networkReconfig(request);
}

void Configure::publishReport() {
    setStep(8);
    // Listening reaches here even after an invalid report, which counts as none.
    if (!report_) {
        publish(Network(), comm::Availability(0));
        return;
    }
    Network n;
    n.ssid = report_->ssid;
    n.password = report_->password;
    n.ipAddress = report_->ipAddress;
    n.channel = report_->channel;
    n.macAddress = report_->macAddress;
    n.controlPort = report_->controlPort;
    n.listenPort = report_->listenPort;
    n.wifiDirect = report_->wifiDirect;
    // The band comes from the reported channel and not from the wish, so listeners see what the
    // scanner really uses.
    n.wifi24g = is24GHzChoice(report_->channel);
    publish(n, report_->availability);
}

} // namespace qov::probe

#include "moc_Configure.cpp"
