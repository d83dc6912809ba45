/*
 * Drives a cast device from its first service to a finished handshake and then sends it network
 * details. Received bytes enter onData, are framed one by one, and each completed packet goes to
 * handlePacket, which acts on what castAction makes of it. The replies form a chain: public key,
 * AES key, firmware versions, known networks, and then castState_ becomes handshakeComplete. The
 * two network slots do nothing before that point, and each also needs its own mode_, so
 * setListening or setUpdateInfo has to be called first.
 */
#include "gui/bluetooth/cast/QuorvelCast.h"

#include "core/log/Log.h"
#include "gui/bluetooth/cast/CastPacket.h"
#include "gui/bluetooth/services/DataExchange.h"
#include "gui/bluetooth/stack/MetaTypes.h"

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

} // namespace

QuorvelCast::QuorvelCast(std::shared_ptr<const AppSSL> ssl, const QBluetoothDeviceInfo& info,
                         QObject* parent, std::shared_ptr<Stack> stack, DeviceIntervals intervals)
    : SecureComm(std::move(ssl), info, parent, std::move(stack), intervals) {
    registerBluetoothTypes();
}

QuorvelCast::~QuorvelCast() = default;

void QuorvelCast::onService(const QBluetoothUuid& uuid) {
    if (uuid != DataExchange::uuid()) {
        return;
    }
    auto exchange = std::make_unique<DataExchange>(createServiceObject(uuid), this);
    // Connected through the raw pointer before the move below, after which exchange is null.
    connect(exchange.get(), &DataExchange::data, this, &QuorvelCast::onData);
    addService(std::move(exchange));
}

// Reached from Device::onServiceConnected once every wrapped service reports connected. The state
// is set before deviceReady goes out, so a slot that reacts at once already passes
// canExchangeData.
void QuorvelCast::servicesReady() {
    for (Service* s : services()) {
        s->start();
    }
    setState(CastState::ready);
    emit deviceReady(id(), rssi());
}

// Both ready and handshakeComplete pass, but handshaking does not, so wipeWifi and setPacketSize
// are refused while a handshake runs. A refusal also emits waitForHandshake, so this is more than
// a plain query.
bool QuorvelCast::canExchangeData() {
    if (castState_ == CastState::ready || castState_ == CastState::handshakeComplete) {
        return true;
    }
    QOV_LOG(error) << "Cast not ready to exchange data";
    emit handshake(id(), HandshakeMsg::waitForHandshake, QString());
    return false;
}

bool QuorvelCast::initiateHandshake() {
    if (!isReady()) {
        QOV_LOG(error) << "Could not initiate handshake with cast as device is not ready";
        return false;
    }
    // Queues are cleared before boot is sent; clearing them afterwards could drop the boot command
    // itself.
    for (Service* s : services()) {
        if (auto* exchange = qobject_cast<DataExchange*>(s)) {
            exchange->clearQueue();
        }
    }
    if (!sendCommand(BleCmd::boot, BleInfo::none)) {
        return false;
    }
    // Set only once boot was accepted, so a failed send leaves the previous state standing.
    setState(CastState::handshaking);
    return true;
}

void QuorvelCast::onData(const QByteArray& bytes) {
    // A chunk may hold part of a packet or several. The framer keeps its position between calls,
    // and each packet is handled inside the loop, before the next byte is pushed into the same
    // framer.
    for (const char b : bytes) {
        if (completesPacket(static_cast<std::uint8_t>(b))) {
            handlePacket();
        }
    }
}

void QuorvelCast::handlePacket() {
    switch (castAction(rxFramer.rx)) {
    case CastAction::none:
        break;
    case CastAction::sendPublicKey:
        sendPublicKey();
        break;
    case CastAction::takeAesKey:
        // The versions are requested only after the key is stored, because getFirmwareVersions
        // decrypts the answer with it.
        if (receiveAesKey()) {
            sendCommand(BleCmd::request, BleInfo::fwRev);
        }
        break;
    case CastAction::takeVersions:
        if (getFirmwareVersions()) {
            sendCommand(BleCmd::request, BleInfo::networkInfo);
        }
        break;
    case CastAction::takeKnownNetworks:
        // The list is read even when the handshake is already complete. If decrypting fails, the
        // state stays as it was.
        if (getKnownNetworks() && castState_ != CastState::handshakeComplete) {
            setState(CastState::handshakeComplete);
        }
        break;
    case CastAction::passwordNeeded: {
        // A failed decrypt and an empty payload both end in the missing payload report; a failed
        // decrypt has already emitted its own message before that.
        const auto text = decrypt();
        const QString ssid = text ? QString::fromStdString(*text) : QString();
        if (!ssid.isEmpty()) {
            emit passwordNeeded(ssid);
        } else {
            emit handshake(id(), HandshakeMsg::error, QStringLiteral("Missing Network Payload"));
        }
        break;
    }
    case CastAction::refreshKnownNetworks:
        getKnownNetworks();
        break;
    }
}

// An empty payload counts as success here, unlike in getFirmwareVersions, and is passed to the
// parser as empty text. On failure the previous list is kept.
bool QuorvelCast::getKnownNetworks() {
    const auto text = decrypt();
    if (!text) {
        QOV_LOG(error) << "Error getting known networks";
        return false;
    }
    knownNetworks_ = cast::readKnownNetworks(QString::fromStdString(*text));
    return true;
}

bool QuorvelCast::getFirmwareVersions() {
    const auto text = decrypt();
    if (!text || text->empty()) {
        QOV_LOG(error) << "Error getting firmware version";
        return false;
    }
    cast::readVersions(QString::fromStdString(*text), versions_);
    return true;
}

bool QuorvelCast::isKnownNetwork(const QString& ssid) const {
    return knownNetworks_.contains(ssid, Qt::CaseSensitive);
}

// Nothing is checked here: onFwUpdateNetwork validates the source before sending. The mode change
// also makes onListenNetwork ignore networks until setListening is called.
void QuorvelCast::setUpdateInfo(const QUrl& url, const QString& md5) {
    updateInfo_.url = url.toString();
    updateInfo_.md5 = md5;
    mode_ = updating;
}

// Setting the current state again emits nothing. The member changes before the signal, so slots
// that call castState() read the new value.
void QuorvelCast::setState(CastState state) {
    if (state != castState_) {
        castState_ = state;
        emit newState(id(), state);
    }
}

bool QuorvelCast::wipeWifi() {
    if (!isReady() || !canExchangeData()) {
        QOV_LOG(error) << "Cannot wipe WiFi because device is not ready";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("Wiping WiFi Info"));
    return sendCommand(BleCmd::reset, BleInfo::none);
}

// Lengths 8 and 63 pass, 7 and 64 do not. An empty password passes only if the SSID, compared
// case-sensitively, is in the last list read; otherwise the callers emit passwordNeeded.
bool QuorvelCast::passwordUsable(const QString& ssid, const QString& password) const {
    return (password.size() >= 8 && password.size() <= 63) ||
           (password.isEmpty() && isKnownNetwork(ssid));
}

void QuorvelCast::onListenNetwork(probe::Network network) {
    if (mode_ != listening || castState_ != CastState::handshakeComplete ||
        network.listenPort == 0) {
        return;
    }
    // A comma or line feed would shift the fields the cast reads.
    if (network.ssid.isEmpty() || !cast::canTravel(network.ssid) ||
        !cast::canTravel(network.password) || !cast::canTravel(network.ipAddress)) {
        QOV_LOG(error) << "Cast received invalid network info";
        return;
    }
    if (passwordUsable(network.ssid, network.password)) {
        sendNetwork(cast::listenNetworkText(network));
    } else {
        emit passwordNeeded(network.ssid);
    }
}

void QuorvelCast::onFwUpdateNetwork(QString ssid, QString password) {
    if (mode_ != updating || castState_ != CastState::handshakeComplete) {
        return;
    }
    // Works on a copy, so updateInfo_ keeps only the source and a later call with another network
    // starts from the same URL and MD5.
    cast::UpdateNetwork update = updateInfo_;
    update.ssid = ssid;
    update.password = password;
    if (ssid.isEmpty() || !cast::canTravel(ssid) || !cast::canTravel(password) ||
        !cast::isValidUpdateSource(update.url, update.md5)) {
        QOV_LOG(error) << "Cast has invalid update info, ssid: " << ssid.toStdString()
                       << " url: " << update.url.toStdString()
                       << " md5: " << update.md5.toStdString();
        return;
    }
    if (passwordUsable(ssid, password)) {
        sendFwUpdateInfo(cast::updateNetworkText(update));
    } else {
        emit passwordNeeded(ssid);
    }
}

bool QuorvelCast::sendFwUpdateInfo(const QString& text) {
    if (text.isEmpty()) {
        QOV_LOG(error) << "Cannot send empty firmware update info";
        return false;
    }
    const std::string encrypted = encrypt(text.toUtf8().toStdString());
    if (encrypted.empty()) {
        QOV_LOG(error) << "Failed to encrypt firmware update info";
        return false;
    }
    return sendCommand(BleCmd::swUpdate, BleInfo::swUpdateSetup, encrypted);
}

// The state changes first, so newState is emitted before Device emits disconnected. The base call
// then wipes the AES key and releases the services.
void QuorvelCast::onDisconnected() {
    setState(CastState::disconnected);
    SecureComm::onDisconnected();
}

} // namespace qov::bluetooth

#include "moc_QuorvelCast.cpp"
