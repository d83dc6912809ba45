/*
 * Follows the chosen scanner with a hierarchical state machine: configure it over Bluetooth, count
 * it as up to date while the TCP link holds, and configure it again when the link stays down or
 * its network stops matching the wanted Wi-Fi. Slots store what they are told and emit the
 * object's own signals, and those signals move the machine. Its entry and exit actions in turn
 * emit requests to the Bluetooth side and update the public flags. networkConfigured_ is derived
 * from the network, the Wi-Fi wishes and the settings page, so a change to one of these has to end
 * in updateNetworkConfigured.
 */
#include "gui/probe/Connectivity.h"

#include "core/log/Log.h"
#include "core/probe/Serials.h"
#include "core/qt/SignalValueTransition.h"
#include "gui/probe/MetaTypes.h"
#include "gui/probe/StateEntry.h"
#include "gui/system/Choice.h"

#include <QCoreApplication>
#include <QState>
#include <QStateMachine>

#include <array>
#include <utility>

namespace qov::probe {

namespace {

constexpr const char* connectivityOwner = "Connectivity";

/// The user's texts for the scanner's handshake errors, by error value.
constexpr std::array<const char*, 9> errorTexts = {
    nullptr,
    QT_TRANSLATE_NOOP("BluetoothHandshakeError",
                      "Invalid System Key Detected. Please reboot the App and retry connecting."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Invalid Clock Detected. Please check your "
                                                 "mobile device date and time settings."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Invalid User Settings Detected. Please login "
                                                 "to the App again and retry connecting."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Scanner Failed to Boot. Please contact support "
                                                 "should this problem persist."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Scanner Software Failed. Please contact "
                                                 "support should this problem persist."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Scanner Failed to Initialize. Please contact "
                                                 "support should this problem persist."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Scanner Failed to Image. Please contact "
                                                 "support should this problem persist."),
    QT_TRANSLATE_NOOP("BluetoothHandshakeError", "Software Update Failed. Please contact support "
                                                 "should this problem persist."),
};

} // namespace

Connectivity::Connectivity(const PropertyQt<bool>& wifiDirect, const PropertyQt<bool>& wifi24g,
                           const PropertyQt<bool>& canDisconnectBT, QObject* parent,
                           Intervals intervals)
    : QObject(parent), wifiDirect_(wifiDirect.get()), wifi24g_(wifi24g.get()),
      canDisconnectBT_(canDisconnectBT.get()) {
    registerProbeTypes();
    wifiDirect.connect(this, "setWifiDirect", {"bool"});
    wifi24g.connect(this, "setWifi24g", {"bool"});
    // Connected before the machine is built: Qt calls direct receivers in connection order, and
    // the machine's conditions and entry actions read canDisconnectBT_.
    canDisconnectBT.connect(this, "onCanDisconnectBT", {"bool"});
    buildMachine(canDisconnectBT, intervals);
}

void Connectivity::buildMachine(const PropertyQt<bool>& canDisconnectBT, Intervals intervals) {
    using statemachine::when;
    using statemachine::whenNot;
    auto* machine = new QStateMachine(this);

    QState* isProbeChosen = QOV_STATE(machine, "isProbeChosenState", connectivityOwner);
    QState* noProbeChosen = QOV_STATE(machine, "noProbeChosenState", connectivityOwner);
    QState* probeChosen = QOV_STATE(machine, "probeChosenState", connectivityOwner);
    QState* configureBluetooth = QOV_STATE(probeChosen, "configureBluetooth", connectivityOwner);
    QState* upToDate = QOV_STATE(probeChosen, "probeIsUpToDate", connectivityOwner);
    QState* dropped = QOV_STATE(probeChosen, "tcpConnectionDropped", connectivityOwner);
    QState* waitToReconfigure = QOV_STATE(dropped, "waitToReconfigure", connectivityOwner);
    QState* shouldReconfigure = QOV_STATE(dropped, "shouldReconfigure", connectivityOwner);
    QState* sleeping = QOV_STATE(probeChosen, "probeSleeping", connectivityOwner);
    QState* paused = QOV_STATE(probeChosen, "tcpConnectionPaused", connectivityOwner);
    QState* notAvailable = QOV_STATE(probeChosen, "probeNotAvailable", connectivityOwner);
    machine->setInitialState(isProbeChosen);
    probeChosen->setInitialState(configureBluetooth);
    dropped->setInitialState(waitToReconfigure);

    // The machine starts from the event loop, so a scanner may be chosen between construction and
    // the first state. The choice reads the serial at that moment instead of relying on a signal
    // that has already gone.
    statemachine::choice(isProbeChosen, probeChosen, noProbeChosen,
                         [this] { return !currentProbeID_.isEmpty(); });
    whenNot(this, &Connectivity::currentProbeIDChanged, QString(), noProbeChosen, probeChosen);
    // A new serial leaves and re-enters the chosen state, so its children start over.
    whenNot(this, &Connectivity::currentProbeIDChanged, QString(), probeChosen, probeChosen);
    // An empty serial means that no scanner is chosen. The transition sits on the parent state, so
    // it ends configuring, sleep, a pause or a drop alike.
    when(this, &Connectivity::currentProbeIDChanged, QString(), probeChosen, noProbeChosen);

    // Both conditions must hold here. If the network is configured before the link is up, nothing
    // moves until canDisconnectBT turns true, which the next transition handles.
    configureBluetooth->addTransition(new statemachine::SignalValueTransition<bool>(
        this, QMetaMethod::fromSignal(&Connectivity::networkConfiguredChanged),
        [this](bool configured) { return configured && canDisconnectBT_; }, upToDate));
    when(canDisconnectBT, true, configureBluetooth, upToDate);
    when(this, &Connectivity::networkConfiguredChanged, false, upToDate, configureBluetooth);
    when(canDisconnectBT, false, upToDate, dropped);
    // Leaving from the parent covers both of its children. With the default intervals, a link that
    // is back after 2000 ms returns straight to upToDate, while one still down at 3000 ms is
    // reported lost and Bluetooth configuration begins at about 3100 ms.
    when(canDisconnectBT, true, dropped, upToDate);
    statemachine::timeout(waitToReconfigure, shouldReconfigure,
                          static_cast<int>(intervals.reconnectWait.count()));
    statemachine::timeout(shouldReconfigure, configureBluetooth,
                          static_cast<int>(intervals.reconfigureDelay.count()));

    // Just these three states react to the signals below. Sleeping and paused then wait for
    // wakeProbe, and notAvailable for retryConnection, although choosing another serial restarts
    // them all through probeChosen.
    for (QState* working : {configureBluetooth, upToDate, dropped}) {
        working->addTransition(this, &Connectivity::probeShutDown, sleeping);
        working->addTransition(this, &Connectivity::uploadStarted, paused);
        working->addTransition(this, &Connectivity::availabilityMismatch, notAvailable);
    }
    sleeping->addTransition(this, &Connectivity::wakeProbe, configureBluetooth);
    paused->addTransition(this, &Connectivity::wakeProbe, configureBluetooth);
    notAvailable->addTransition(this, &Connectivity::retryConnection, configureBluetooth);

    onEntry(noProbeChosen, [this] { setNetwork(Network()); });
    // notAvailable has already been left when this entry emits retryConnection, so the signal does
    // not trigger that state's transition again.
    onEntry(configureBluetooth, [this] {
        if (!canDisconnectBT_) {
            emit retryConnection();
        }
        emit bluetoothProbeChanged(currentProbeID_, connectFor_);
    });
    // The empty serial withdraws the request made on entry. When the serial changes during
    // configuring, exit runs before entry, so receivers see the empty serial first and then the
    // new one.
    onExit(configureBluetooth, [this] {
        setErrorMessage(QString());
        emit bluetoothProbeChanged(QString(), ConnectFor::control);
    });
    onEntry(shouldReconfigure, [this] { emit connectionLost(); });
    // activeChanged gives true on entry and false on exit, so each of the three flags follows its
    // state however that state is left.
    connect(sleeping, &QState::activeChanged, this, &Connectivity::setProbeIsShutdown,
            Qt::DirectConnection);
    connect(paused, &QState::activeChanged, this, &Connectivity::setConnectionPaused,
            Qt::DirectConnection);
    connect(notAvailable, &QState::activeChanged, this, &Connectivity::setProbeUnavailable,
            Qt::DirectConnection);

    machine->start();
}

void Connectivity::onConnectToProbe(QString serial, ConnectFor connectFor) {
    // Stored before the signal, because entering configureBluetooth sends connectFor_ on. A
    // repeated serial stores the new purpose but restarts nothing.
    connectFor_ = connectFor;
    if (serial == currentProbeID_) {
        return;
    }
    currentProbeID_ = serial;
    emit currentProbeIDChanged(currentProbeID_);
    // A test scanner's network is made by the caller and kept.
    if (!isTestSerial(serial)) {
        setNetwork(Network());
    }
}

void Connectivity::newProbeNetwork(Network network, comm::Availability availability) {
    // With the link up, a report without an address is ignored for a chosen scanner, so it cannot
    // wipe the network in use. With no scanner chosen it is accepted.
    if (canDisconnectBT_) {
        if (network.ipAddress.isEmpty() && !currentProbeID_.isEmpty()) {
            return;
        }
        setNetwork(network);
        return;
    }
    // Without the link, a report counts only if the scanner's availability fits the purpose. The
    // comparison relies on matching members of both enums having equal numeric values, so
    // renumbering one of them breaks it.
    if (static_cast<std::uint32_t>(availability) == static_cast<std::uint32_t>(connectFor_)) {
        setNetwork(network);
    } else {
        emit availabilityMismatch();
    }
}

void Connectivity::onErrorOccurred(bluetooth::HandshakeError err) {
    // Value 0 and values past the table, here 9 and up, give a null text and so clear the message;
    // value 2 gives the clock text.
    const auto index = static_cast<std::size_t>(err);
    const char* text = index < errorTexts.size() ? errorTexts[index] : nullptr;
    setErrorMessage(text != nullptr ? QCoreApplication::translate("BluetoothHandshakeError", text)
                                    : QString());
}

void Connectivity::onProbeShutdown() {
    emit probeShutDown(currentProbeID_);
}

void Connectivity::onProbeGrabbed() {
    // Goes first so that the machine is already in notAvailable when the network is cleared. In
    // the other order, the loss of networkConfigured would send an up-to-date scanner to
    // configureBluetooth for a moment.
    emit availabilityMismatch();
    clearNetworkConfig();
}

void Connectivity::clearNetworkConfig() {
    setNetwork(Network());
}

void Connectivity::setSettingsPageOpen(bool settingsPageOpen) {
    if (settingsPageOpen == settingsPageOpen_) {
        return;
    }
    settingsPageOpen_ = settingsPageOpen;
    emit settingsPageOpenChanged(settingsPageOpen_);
    // An open page counts as not configured, which takes an up-to-date scanner back to
    // configureBluetooth. Closing the page recomputes the flag from the network still held.
    updateNetworkConfigured();
}

void Connectivity::setWifiDirect(bool wifiDirect) {
    wifiDirect_ = wifiDirect;
    if (wifiDirect != network_.wifiDirect) {
        clearNetworkConfig();
    }
    // Needed when the network was kept or already empty, since setNetwork then has not recomputed
    // the flag for the new wish.
    updateNetworkConfigured();
}

void Connectivity::setWifi24g(bool wifi24g) {
    wifi24g_ = wifi24g;
    if (wifi24g != network_.wifi24g) {
        clearNetworkConfig();
    }
    updateNetworkConfigured();
}

void Connectivity::onCanDisconnectBT(bool canDisconnectBT) {
    canDisconnectBT_ = canDisconnectBT;
}

void Connectivity::setNetwork(const Network& network) {
    if (network == network_) {
        return;
    }
    network_ = network;
    // The network is announced before the flag is recomputed, so whoever reacts to
    // networkConfiguredChanged can already read the matching network.
    emit probeNetworkChanged(network_);
    updateNetworkConfigured();
}

void Connectivity::setErrorMessage(const QString& text) {
    if (text == errorMessage_) {
        return;
    }
    errorMessage_ = text;
    emit errorMessageChanged(errorMessage_);
}

void Connectivity::setProbeIsShutdown(bool value) {
    if (value == probeIsShutdown_) {
        return;
    }
    probeIsShutdown_ = value;
    emit probeIsShutdownChanged(value);
    QOV_LOG(info) << (value ? "Probe has gone to sleep" : "Probe is no longer asleep");
    // Runs both on falling asleep and on waking, so a woken scanner has to report its network anew
    // before it counts as configured.
    setNetwork(Network());
}

void Connectivity::setConnectionPaused(bool value) {
    if (value != connectionPaused_) {
        connectionPaused_ = value;
        emit connectionPausedChanged(value);
    }
}

void Connectivity::setProbeUnavailable(bool value) {
    if (value != probeUnavailable_) {
        probeUnavailable_ = value;
        emit probeUnavailableChanged(value);
    }
}

// All conditions must hold together: an address and a matching wifiDirect still give false if
// wifi24g is true in the network but false in the wish. The signal fires on changes only, so
// repeated calls do not disturb the machine.
void Connectivity::updateNetworkConfigured() {
    const bool configured = !settingsPageOpen_ && !network_.ipAddress.isEmpty() &&
                            network_.wifiDirect == wifiDirect_ && network_.wifi24g == wifi24g_;
    if (configured != networkConfigured_) {
        networkConfigured_ = configured;
        emit networkConfiguredChanged(configured);
    }
}

} // namespace qov::probe

#include "moc_Connectivity.cpp"
