/*
 * Combines the scanner's settings, the phone's network and a pause flag into one connection
 * target. The slots that bring these store their input and end in decide, which works out the
 * online and switch flags and picks the wanted target or an empty one. apply then emits the
 * connect signals, but only when the target differs from the last one applied.
 */
#include "gui/wifi/Manager.h"

#include "gui/wifi/MetaTypes.h"

#include <tuple>
#include <utility>

namespace qov::wifi {

namespace {
constexpr int listenPurpose = static_cast<int>(probe::ConnectFor::listen);

/// Stores `value` in `field` and emits `signal` when it differs.
template <class T, class Signal>
void store(Manager* owner, T& field, const T& value, Signal signal) {
    if (field != value) {
        field = value;
        (owner->*signal)(field);
    }
}
} // namespace

bool Manager::Target::operator==(const Target& other) const {
    return std::tie(address, commandPort, listenPort, purpose) ==
           std::tie(other.address, other.commandPort, other.listenPort, other.purpose);
}

Manager::Manager(const PropertyQt<QString, long>& currentNetwork,
                 const PropertyQt<bool>& canReadSSID, QObject* parent)
    : QObject(parent), currentNetwork_(currentNetwork.get<0>()),
      networkID_(currentNetwork.get<1>()), wifiDirect_(this, &Manager::wifiDirectChanged, false),
      canReadSSID_(canReadSSID.get()), ssidReadWarning_(!canReadSSID_),
      isOnline_(this, &Manager::isOnlineChanged, !currentNetwork_.isEmpty()) {
    registerTypes();
    currentNetwork.connect(this, "setCurrentNetwork", {"QString", "std::int64_t"});
    canReadSSID.connect(this, "setCanReadSSID", {"bool"});
}

void Manager::onProbeNetworkChanged(probe::Network network, probe::ConnectFor connectFor) {
    store(this, probeNetwork_, network.ssid, &Manager::probeNetworkChanged);
    store(this, wifiChannel_, network.channel, &Manager::wifiChannelChanged);
    store(this, probePassword_, network.password, &Manager::probePasswordChanged);
    // Must be set before decide, which reads it for both flags.
    wifiDirect_.set(network.wifiDirect);
    const int purpose = static_cast<int>(connectFor);
    // Emitted on each call, even with unchanged settings, unlike the signals sent through store.
    emit probeNetworkSettingsChanged(network.ssid, network.password,
                                     purpose == listenPurpose || network.wifiDirect);
    store(this, ipAddress_, network.ipAddress, &Manager::ipAddressChanged);
    store(this, macAddress_, network.macAddress, &Manager::macAddressChanged);
    store(this, listenPort_, static_cast<ushort>(network.listenPort), &Manager::listenPortChanged);
    wanted_ = Target{network.ipAddress, network.controlPort, network.listenPort, purpose};
    decide();
}

void Manager::setConnectionPaused(bool connectionPaused) {
    if (connectionPaused != connectionPaused_) {
        connectionPaused_ = connectionPaused;
        decide();
    }
}

void Manager::setCurrentNetwork(QString currentNetwork, std::int64_t networkID) {
    // Set before decide, so that a connect signal emitted from there carries the new id.
    networkID_ = networkID;
    store(this, currentNetwork_, currentNetwork, &Manager::currentNetworkChanged);
    decide();
}

void Manager::setCanReadSSID(bool canReadSSID) {
    canReadSSID_ = canReadSSID;
    updateWarning();
}

void Manager::suppressSsidReadWarning() {
    warningSuppressed_ = true;
    updateWarning();
}

void Manager::restoreSsidReadWarning() {
    warningSuppressed_ = false;
    updateWarning();
}

void Manager::updateWarning() {
    store(this, ssidReadWarning_, !warningSuppressed_ && !canReadSSID_,
          &Manager::ssidReadWarningChanged);
}

void Manager::decide() {
    // Before any settings arrive both names may be empty and so compare equal; wanted_ is then
    // still the empty target, and apply stays silent.
    const bool offProbeNetwork = currentNetwork_ != probeNetwork_;
    bool online = true;
    // With an unreadable SSID the phone counts as online. With a readable one, having no network
    // or being on the scanner's own Wi-Fi Direct network counts as offline.
    if (canReadSSID_) {
        online = !currentNetwork_.isEmpty() && (!wifiDirect_.get() || offProbeNetwork);
    }
    isOnline_.set(online);

    // A switch is asked for only when the phone must be on the scanner's network, to listen or for
    // Wi-Fi Direct, and is known to be elsewhere.
    const bool switchToProbe = canReadSSID_ && !connectionPaused_ &&
                               (wanted_.purpose == listenPurpose || wifiDirect_.get()) &&
                               offProbeNetwork;
    store(this, switchToProbeWiFi_, switchToProbe, &Manager::switchToProbeWiFiChanged);

    // An unreadable SSID does not block connecting, because being off the network cannot be
    // established then. A pause wins in either case.
    apply(connectionPaused_ || (canReadSSID_ && offProbeNetwork) ? Target{} : wanted_);
}

void Manager::apply(const Target& target) {
    if (target == applied_) {
        return;
    }
    // Stored before the signals, so a slot that leads back into decide compares with the new
    // target.
    applied_ = target;
    emit listenInfoChanged(applied_.address, applied_.listenPort);
    // Both signals go out on each change, the unused one with an empty address and port 0, so that
    // the two modes replace each other. The empty target takes the second branch and clears both.
    if (applied_.purpose == listenPurpose) {
        emit connectControl(QString(), 0, 0);
        emit connectListen(applied_.address, applied_.listenPort, networkID_);
    } else {
        emit connectControl(applied_.address, applied_.commandPort, networkID_);
        emit connectListen(QString(), 0, 0);
    }
}

} // namespace qov::wifi

#include "moc_Manager.cpp"
