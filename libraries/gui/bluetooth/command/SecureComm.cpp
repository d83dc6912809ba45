/*
 * Carries commands and encrypted texts between the application and a device over its data exchange
 * service. Outgoing commands are built in txFramer and leave through write, while received bytes
 * collect in rxFramer until completesPacket reports a packet. The channel key arrives
 * RSA-encrypted in receiveAesKey, and encrypt and decrypt need it from then on. It is wiped on
 * disconnection, on a new identity, on a handshake reset and on destruction, after which a new key
 * has to be received. Since decrypt and receiveAesKey read the packet held in rxFramer, they must
 * run before further bytes are pushed.
 */
#include "gui/bluetooth/command/SecureComm.h"

#include "core/crypto/AppSSL.h"
#include "core/log/Log.h"
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/services/DataExchange.h"

#include <openssl/crypto.h>

#include <utility>

namespace qov::bluetooth {

namespace {

/// Channel keys are AES-128 keys; a shorter one cannot be used.
constexpr std::size_t aesKeySize = 16;

// OPENSSL_cleanse is not optimised away as a plain memset could be. It must run before clear(),
// which sets the size to 0 and need not overwrite the characters.
void cleanse(std::string& secret) {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

// Null when no service has the UUID, or when the one that has it is not a DataExchange; callers
// must check.
DataExchange* dataExchangeOf(const std::vector<Service*>& services) {
    for (Service* s : services) {
        if (s->serviceUuid() == DataExchange::uuid()) {
            return qobject_cast<DataExchange*>(s);
        }
    }
    return nullptr;
}

} // namespace

SecureComm::SecureComm(std::shared_ptr<const AppSSL> ssl, const QBluetoothDeviceInfo& info,
                       QObject* parent, std::shared_ptr<Stack> stack, DeviceIntervals intervals)
    : Device(info, parent, std::move(stack), intervals), ssl_(std::move(ssl)) {}

SecureComm::~SecureComm() {
    clearAesKey();
}

void SecureComm::clearAesKey() {
    cleanse(aesKey_);
}

// The held key was received under the previous identity, so it is dropped with it. Until
// receiveAesKey stores another, encrypt returns an empty string.
void SecureComm::onSsl(std::shared_ptr<const AppSSL> ssl) {
    ssl_ = std::move(ssl);
    clearAesKey();
}

// The key goes before the base emits disconnected, so slots on that signal already find
// hasAesKey() false.
void SecureComm::onDisconnected() {
    clearAesKey();
    Device::onDisconnected();
}

bool SecureComm::write(const QByteArray& bytes) {
    if (!isReady()) {
        QOV_LOG(error) << "Could not write " << bytes.size()
                       << " bytes to device as it is not ready";
        return false;
    }
    DataExchange* exchange = dataExchangeOf(services());
    if (exchange == nullptr) {
        QOV_LOG(error) << "Could not write " << bytes.size()
                       << " bytes to device as data exchange service is missing";
        return false;
    }
    return exchange->write(bytes);
}

bool SecureComm::sendCommand(comm::BleCmd cmd, comm::BleInfo info,
                             const std::vector<std::uint8_t>& payload) {
    // The namespace has to be named, because the member sendCommand hides the free function. The
    // lambda calls the virtual write, so an override in a subclass is honoured.
    return bluetooth::sendCommand(
        txFramer, [this](const QByteArray& b) { return write(b); }, cmd, info, payload);
}

bool SecureComm::sendCommand(comm::BleCmd cmd, comm::BleInfo info, const std::string& payload) {
    return bluetooth::sendCommand(
        txFramer, [this](const QByteArray& b) { return write(b); }, cmd, info, payload);
}

bool SecureComm::writeCommand() {
    return writePacket(txFramer, [this](const QByteArray& b) { return write(b); });
}

std::string SecureComm::rxPayload() const {
    // Built from pointer and length, since an encrypted payload may contain zero bytes that would
    // end a C string.
    return std::string(reinterpret_cast<const char*>(rxFramer.rxPayload()), rxFramer.rxLength());
}

bool SecureComm::completesPacket(std::uint8_t byte) {
    if (!rxFramer.push(byte)) {
        return false;
    }
    // The framer reports the end of an oversized packet too, so completion alone does not mean
    // that the payload is whole.
    if (rxFramer.truncated()) {
        QOV_LOG(error) << "Dropped a packet longer than a packet can hold: "
                       << logName(comm::BleCmd(rxFramer.rx.cmd)) << ", "
                       << logName(comm::BleInfo(rxFramer.rx.info)) << ", announcing "
                       << rxFramer.rx.length << " bytes";
        return false;
    }
    return true;
}

// An empty result is the only sign of failure, so callers must test it before sending.
std::string SecureComm::encrypt(const std::string& plain) {
    if (!ssl_ || aesKey_.empty()) {
        QOV_LOG(error) << "Cannot encrypt data of length " << plain.size()
                       << " because SSL is not initialized";
        return {};
    }
    std::string out = ssl::aesEncrypt(plain, aesKey_);
    if (out.empty()) {
        QOV_LOG(error) << "SSL encrypted data of length " << plain.size() << " to an empty string";
    }
    return out;
}

// Three outcomes: nothing after a failure, which has then been reported through handshake; an
// empty string when the packet has no payload; otherwise the plaintext.
std::optional<std::string> SecureComm::decrypt() {
    if (!ssl_) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("SSL not initialized"));
        return std::nullopt;
    }
    if (aesKey_.empty()) {
        emit handshake(id(), HandshakeMsg::error,
                       QStringLiteral("No AES Key - Automatically Resetting"));
        // Resets the receive framer as well, so callers must not go on to use the packet after
        // getting nothing back.
        resetHandshake();
        return std::nullopt;
    }
    const std::string payload = rxPayload();
    if (payload.empty()) {
        return std::string();
    }
    std::string plain = ssl::aesDecrypt(payload, aesKey_);
    // The payload is not empty at this point, so an empty plaintext can only mean failure.
    if (plain.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Decrypt error"));
        return std::nullopt;
    }
    return plain;
}

bool SecureComm::receiveAesKey() {
    if (rxFramer.rxLength() == 0) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No AES Payload"));
        return false;
    }
    std::string key;
    // Without an identity the key stays empty and falls into the common failure path below.
    if (ssl_) {
        key = ssl_->rsaDecrypt(rxFramer.rxPayload(), rxFramer.rxLength());
    }
    // Every failure takes the one report, whatever the cause, so nothing about the
    // key leaks through the kind of failure.
    if (key.size() < aesKeySize) {
        cleanse(key);
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("AES Decrypt"));
        // The single byte 0 is sent as value 0 without payload, the same packet an empty payload
        // would give.
        sendCommand(comm::BleCmd::reset, comm::BleInfo::none, std::vector<std::uint8_t>{0});
        return false;
    }
    // Wiped explicitly, because the move assignment alone may free the old key's memory without
    // overwriting it.
    clearAesKey();
    aesKey_ = std::move(key);
    emit handshake(id(), HandshakeMsg::aesReceived);
    return true;
}

bool SecureComm::sendPublicKey() {
    const std::string pem = ssl_ ? ssl_->publicKeyPem() : std::string();
    if (pem.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No Host Public Key"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingPublicKey);
    return sendCommand(comm::BleCmd::response, comm::BleInfo::publicKeyApp, pem);
}

bool SecureComm::sendPublicKeyHash() {
    const std::string pem = ssl_ ? ssl_->publicKeyPem() : std::string();
    if (pem.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No Host Public Key Hash"));
        return false;
    }
    // The hash covers the PEM text, line breaks included, so a different layout of the same key
    // gives a different hash.
    const std::string hash = sha1Hex(QByteArray::fromStdString(pem));
    if (hash.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Could Not create PK Hash"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingHash);
    return sendCommand(comm::BleCmd::response, comm::BleInfo::publicKeyHash, hash);
}

// Receive state and key are cleared before the command goes out, so the answer is framed from a
// fresh start and no old key is used with it.
bool SecureComm::resetHandshake() {
    rxFramer.resetReceive();
    clearAesKey();
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("Resetting Handshake"));
    return sendCommand(comm::BleCmd::resetHandshake, comm::BleInfo::none);
}

bool SecureComm::sendNetwork(const QString& network) {
    if (network.isEmpty()) {
        QOV_LOG(error) << "Cannot send empty network configuration";
        return false;
    }
    std::string plain = network.toUtf8().toStdString();
    const std::string encrypted = encrypt(plain);
    // Wiped before the result is examined, so the plain UTF-8 copy is gone on the failure path
    // too. The caller's QString is not touched.
    cleanse(plain);
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Network Encrypt"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingNetwork);
    return sendCommand(comm::BleCmd::response, comm::BleInfo::networkInfoApp, encrypted);
}

bool SecureComm::setLocalPacketSize(std::uint16_t size) {
    DataExchange* exchange = dataExchangeOf(services());
    if (exchange == nullptr) {
        QOV_LOG(error) << "Cannot set local packet size to " << size
                       << " as data exchange service is missing";
        return false;
    }
    return exchange->setPacketSize(size);
}

bool SecureComm::setPacketSize(std::uint16_t size) {
    if (!isReady() || !canExchangeData()) {
        QOV_LOG(error) << "Could not set packet size to " << size << " as device is not ready";
        return false;
    }
    // The local side changes first; if it refuses, the device is not told of a size that this side
    // does not use.
    if (!setLocalPacketSize(size)) {
        return false;
    }
    // High byte first, unlike the packet's length field: 512, which is 0x0200, is sent as 0x02,
    // 0x00.
    return sendCommand(comm::BleCmd::packetSize, comm::BleInfo::none,
                       std::vector<std::uint8_t>{static_cast<std::uint8_t>(size >> 8),
                                                 static_cast<std::uint8_t>(size & 0xFF)});
}

} // namespace qov::bluetooth

#include "moc_SecureComm.cpp"
