// The receiving side of the scanner's channel: every completed packet dispatched, and
// the answers to the scanner's requests.

#include "gui/bluetooth/probe/Probe.h"

#include "core/crypto/AppSSL.h"
#include "core/log/Log.h"
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/probe/ProbePacket.h"
#include "gui/records/TimeTexts.h"

#include <QFile>

#include <openssl/crypto.h>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

/// The certificate goes whole in one packet, so it must fit the packet's payload.
constexpr qint64 maxCertificateSize = comm::blePayloadCapacity;

} // namespace

// The explicit length means the payload needs no terminating zero. The text is a copy, so it stays
// valid after the receive buffer is reused.
QString Probe::payloadText() const {
    return QString::fromUtf8(reinterpret_cast<const char*>(rxFramer.rxPayload()),
                             rxFramer.rxLength());
}

void Probe::onData(const QByteArray& bytes) {
    for (const char b : bytes) {
        // A packet may span several calls, and one call may complete several packets. Each is
        // dispatched before the next byte is fed in, because the handlers read the header and
        // payload straight from rxFramer.
        if (completesPacket(static_cast<std::uint8_t>(b))) {
            dispatch();
        }
    }
}

void Probe::sendNotify() {
    sendCommand(BleCmd::notify, BleInfo::none);
}

// Handlers report their own failures through signals or the log, so their bool results are dropped
// here. Item and value are copied before any handler or slot runs.
void Probe::dispatch() {
    const ProbePacketEvent event = probePacketEvent(rxFramer.rx);
    const auto item = BleInfo(rxFramer.rx.info);
    const std::uint8_t value = rxFramer.rx.value;
    switch (event.action) {
    case ProbeAction::none:
        break;
    case ProbeAction::sendPublicKey:
        sendPublicKey();
        break;
    case ProbeAction::sendTime:
        sendTime();
        break;
    case ProbeAction::sendUserId:
        sendUserId();
        break;
    case ProbeAction::sendCertificate:
        sendCertTLS();
        break;
    case ProbeAction::sendNetwork:
        // pendingText_ also feeds sendApSettings() and sendWfPltInfo(). It has to be set before
        // the scanner asks, and the scanner's request decides in which role it is sent.
        sendNetwork(QString::fromUtf8(pendingText_));
        break;
    case ProbeAction::sendApSettings:
        sendApSettings();
        break;
    case ProbeAction::sendPublicKeyHash:
        sendPublicKeyHash();
        break;
    case ProbeAction::sendWifiTestInfo:
        sendWfPltInfo();
        break;
    case ProbeAction::sendSettings:
        sendSettings();
        break;
    case ProbeAction::takeAesKey:
        // The notify goes out only once the key has been taken; after a failure the scanner is
        // sent nothing from here.
        if (receiveAesKey()) {
            sendNotify();
        }
        break;
    case ProbeAction::takeNetwork:
        getNetwork();
        break;
    case ProbeAction::batteryReading:
        manageBatteryFeedback(item);
        break;
    case ProbeAction::voltageReading:
        manageVoltageFeedback(item);
        break;
    case ProbeAction::sshPassword:
        emit handshake(id(), HandshakeMsg::info,
                       QStringLiteral("SSH Password: %1").arg(payloadText()));
        break;
    case ProbeAction::lastSsid:
        emit handshake(id(), HandshakeMsg::info,
                       QStringLiteral("Latest SSID: %1").arg(payloadText()));
        break;
    case ProbeAction::log:
        emit handshake(id(), HandshakeMsg::log, payloadText());
        break;
    case ProbeAction::deviceInfo:
        emit deviceInfoValue(id(), item, payloadText());
        break;
    case ProbeAction::countryCode:
        emit countryCode(id(), payloadText());
        break;
    case ProbeAction::settingValue:
        // A setting is carried in the header's value byte, not in the payload.
        emit settingValue(id(), item, value);
        break;
    case ProbeAction::booted:
        emit handshake(id(), HandshakeMsg::booted);
        sendNotify();
        break;
    case ProbeAction::shuttingDown:
        // The state changes before the signal, so directly connected slots already see the link as
        // ready.
        linkState_ = LinkState::ready;
        emit shuttingDown(id());
        sendNotify();
        break;
    case ProbeAction::authFailed:
        // Only the auth values that authError() names produce a signal; the link falls back to
        // ready in either case.
        if (event.error) {
            emit error(id(), *event.error);
        }
        linkState_ = LinkState::ready;
        break;
    case ProbeAction::scannerError:
        linkState_ = LinkState::ready;
        emit error(id(), event.error.value_or(HandshakeError::lostCommunication));
        break;
    case ProbeAction::version:
        emit handshake(id(), HandshakeMsg::versionReceived, QString::number(value));
        sendNotify();
        break;
    case ProbeAction::lowBattery:
        emit lowBattery(id());
        break;
    case ProbeAction::tooHot:
        emit tooHot(id());
        break;
    case ProbeAction::unknownCommand:
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Unknown Command"));
        break;
    }
}

bool Probe::getNetwork() {
    auto plain = decrypt();
    if (!plain) {
        QOV_LOG(error) << "error getting network information";
        return false;
    }
    // Reached only after a successful decryption, which is what marks the link as authenticated.
    // It is set before networkInfo is emitted so that directly connected slots see the new state.
    linkState_ = LinkState::authenticated;
    const QString text = QString::fromUtf8(plain->data(), static_cast<int>(plain->size()));
    // Must follow the conversion above, which reads these bytes. OPENSSL_cleanse is used because
    // an ordinary memset of a buffer about to be freed may be optimised away.
    OPENSSL_cleanse(plain->data(), plain->size());
    emit networkInfo(id(), text);
    return true;
}

bool Probe::sendTime() {
    const QString text = utcTimestamp();
    // An empty result is how encrypt() failures are recognised here and in the other senders.
    const std::string encrypted = encrypt(text.toUtf8().toStdString());
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Time Encrypt"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingTime, text);
    return sendCommand(BleCmd::response, BleInfo::time, encrypted);
}

bool Probe::sendUserId() {
    if (!identity()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No Host Public Key"));
        return false;
    }
    if (userId_.isEmpty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No User Logged In"));
        return false;
    }
    const QString path = QString::fromStdString(identity()->certificatePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QOV_LOG(error) << "Failed to open the TLS cert file: " << path.toStdString();
        return false;
    }
    const std::string hash = sha1Hex(file.readAll());
    if (hash.empty()) {
        QOV_LOG(error) << "Failed to generate TLS cert hash";
        return false;
    }
    // Three comma-separated fields: user id, certificate file hash and developer flag. User "ana"
    // with the flag set gives "ana,<hash>,1".
    std::string text = userId_.toUtf8().toStdString() + "," + hash + "," + (developer_ ? "1" : "0");
    const std::string encrypted = encrypt(text);
    // Wiped before the result is checked, so the plain text is cleared on the failure path as
    // well.
    OPENSSL_cleanse(text.data(), text.size());
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("User ID Encrypt"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingUser);
    return sendCommand(BleCmd::response, BleInfo::user, encrypted);
}

bool Probe::sendCertTLS() {
    // Without an identity the path is empty, open() fails, and the case ends in the same "No TLS
    // Cert" report as a missing file.
    QFile file(identity() ? QString::fromStdString(identity()->certificatePath()) : QString());
    if (!file.open(QIODevice::ReadOnly)) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No TLS Cert"));
        return false;
    }
    // Reading one byte past the limit detects an oversized file without loading it whole. With a
    // limit of 1000, a 1000-byte file passes, while a 5000-byte one yields 1001 bytes and is
    // refused rather than cut short.
    const QByteArray bytes = file.read(maxCertificateSize + 1);
    if (bytes.size() > maxCertificateSize) {
        QOV_LOG(error) << "TLS cert file is larger than a packet can carry";
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No TLS Cert"));
        return false;
    }
    if (bytes.isEmpty()) {
        QOV_LOG(error) << "Read empty TLS cert file";
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingTls);
    // The certificate is sent as read, without the encrypt() step that the time, user id and AP
    // settings go through.
    return sendCommand(BleCmd::response, BleInfo::localCert, bytes.toStdString());
}

bool Probe::sendApSettings() {
    if (pendingText_.isEmpty()) {
        QOV_LOG(error) << "cannot send empty ap network configuration";
        return false;
    }
    const std::string encrypted = encrypt(pendingText_.toStdString());
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("AP Encrypt"));
        return false;
    }
    // Emitted before the send, so it announces an attempt; the outcome is in the return value
    // only.
    emit handshake(id(), HandshakeMsg::sendingNetwork, QStringLiteral("AP Settings"));
    return sendCommand(BleCmd::response, BleInfo::apSettings, encrypted);
}

bool Probe::sendWfPltInfo() {
    if (pendingText_.isEmpty()) {
        QOV_LOG(error) << "Cannot send empty WiFi PLT test info";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("WiFi Testing Info Sent"));
    // The bytes go out exactly as pending, with no encryption step.
    return sendCommand(BleCmd::response, BleInfo::wfTestInfo, pendingText_.toStdString());
}

} // namespace qov::bluetooth
