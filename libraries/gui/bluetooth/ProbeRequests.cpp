// The receiving side of the scanner's channel: every completed packet dispatched, and
// the answers to the scanner's requests.

#include "gui/bluetooth/Probe.h"

#include "core/crypto/AppSSL.h"
#include "core/log/Log.h"
#include "gui/bluetooth/Cmd.h"
#include "gui/records/TimeTexts.h"

#include <QFile>

#include <openssl/crypto.h>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

// Inclusive at both ends, and dependent on the numeric order of the enumerators: moving one in the
// enum changes the groups below.
bool between(BleInfo item, BleInfo first, BleInfo last) {
    return item >= first && item <= last;
}

// Matches the rows of batteryItems in the monitoring code. An item accepted here without a row
// there is logged as unknown feedback.
bool isBatteryItem(BleInfo i) {
    return i == BleInfo::batteryLevel ||
           between(i, BleInfo::batteryTempInternal, BleInfo::batteryCellVoltage2) ||
           i == BleInfo::batteryPower || i == BleInfo::batteryErrMargin ||
           i == BleInfo::batteryAbsCharge;
}

bool isVoltageItem(BleInfo i) {
    return between(i, BleInfo::voltVpp, BleInfo::voltMcu);
}

bool isDeviceInfoItem(BleInfo i) {
    return between(i, BleInfo::advName, BleInfo::swVer);
}

// Settings whose answer is the single value byte of the header; takeResponse forwards that byte
// and ignores the payload.
bool isSettingValueItem(BleInfo i) {
    return i == BleInfo::stationaryTimeout ||
           between(i, BleInfo::buttonUpFn, BleInfo::autoFreezeTimeout) ||
           i == BleInfo::keepZynqAlive || i == BleInfo::testProbe || i == BleInfo::fanAlwaysOn ||
           between(i, BleInfo::listenPolicy, BleInfo::buttonDownFn) ||
           between(i, BleInfo::wifiSearch, BleInfo::psFreq);
}

// Codes 0, 3 and anything above 5 have no case of their own and count as lost communication.
HandshakeError scannerError(std::uint8_t value) {
    switch (value) {
    case 1:
        return HandshakeError::imagingError;
    case 2:
        return HandshakeError::initializationError;
    case 4:
        return HandshakeError::softwareUpdateError;
    case 5:
        return HandshakeError::failedToBoot;
    default:
        return HandshakeError::lostCommunication;
    }
}

/// The certificate goes whole in one packet, so it must fit the packet's payload.
constexpr qint64 maxCertificateSize = comm::blePayloadCapacity;

} // namespace

// The length comes from the framer, so the payload needs no terminating zero.
QString Probe::payloadText() const {
    return QString::fromUtf8(reinterpret_cast<const char*>(rxFramer.rxPayload()),
                             rxFramer.rxLength());
}

// A chunk may end inside a packet or hold several. Bytes are fed singly, and each completed packet
// is dispatched before the next byte goes in, so the handlers read their own packet from rxFramer.
void Probe::onData(const QByteArray& bytes) {
    for (const char b : bytes) {
        if (completesPacket(static_cast<std::uint8_t>(b))) {
            dispatch();
        }
    }
}

// Sent after a boot, shutdown or version packet, and after an accepted channel key.
void Probe::sendNotify() {
    sendCommand(BleCmd::notify, BleInfo::none);
}

// Routes a completed packet by its command. Only requests and responses look at the info field;
// auth, error and version read the value byte instead.
void Probe::dispatch() {
    const auto cmd = BleCmd(rxFramer.rx.cmd);
    const auto item = BleInfo(rxFramer.rx.info);
    const std::uint8_t value = rxFramer.rx.value;
    switch (cmd) {
    case BleCmd::request:
        answerRequest(item);
        break;
    case BleCmd::response:
        takeResponse(item);
        break;
    case BleCmd::booted:
        emit handshake(id(), HandshakeMsg::booted);
        sendNotify();
        break;
    case BleCmd::shutdown:
        // The state changes before the signal goes out, so a directly connected slot already finds
        // the link ready.
        linkState_ = LinkState::ready;
        emit shuttingDown(id());
        sendNotify();
        break;
    case BleCmd::auth:
        if (value == 2) {
            emit error(id(), HandshakeError::invalidPublicKeySent);
        } else if (value == 4) {
            emit error(id(), HandshakeError::invalidTimeSent);
        } else if (value == 5) {
            emit error(id(), HandshakeError::invalidUserSent);
        }
        // Every auth packet ends here, whether or not its value matched an error above.
        linkState_ = LinkState::ready;
        break;
    case BleCmd::error:
        linkState_ = LinkState::ready;
        emit error(id(), scannerError(value));
        break;
    case BleCmd::version:
        emit handshake(id(), HandshakeMsg::versionReceived, QString::number(value));
        sendNotify();
        break;
    case BleCmd::lowBattery:
        emit lowBattery(id());
        break;
    case BleCmd::tooHot:
        emit tooHot(id());
        break;
    // An unknown command is reported but leaves the link state as it was.
    default:
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Unknown Command"));
        break;
    }
}

// The senders' results are dropped here: a failure shows up only in the log or in a handshake
// message. Items without a case get no answer.
void Probe::answerRequest(BleInfo item) {
    switch (item) {
    case BleInfo::publicKeyApp:
        sendPublicKey();
        break;
    case BleInfo::time:
        sendTime();
        break;
    case BleInfo::user:
        sendUserId();
        break;
    case BleInfo::localCert:
        sendCertTLS();
        break;
    case BleInfo::networkInfoApp:
        // pendingText_ is shared by three answers: the network, the access point settings and the
        // Wi-Fi test info. It must hold the text for the item the scanner asks for next.
        sendNetwork(QString::fromUtf8(pendingText_));
        break;
    case BleInfo::apSettings:
        sendApSettings();
        break;
    case BleInfo::publicKeyHash:
        sendPublicKeyHash();
        break;
    case BleInfo::wfTestInfo:
        sendWfPltInfo();
        break;
    case BleInfo::syncSettings:
        sendSettings();
        break;
    default:
        break;
    }
}

// The first matching branch wins, so an item that fits two groups goes to the earlier one. An item
// that fits none is dropped silently.
void Probe::takeResponse(BleInfo item) {
    if (item == BleInfo::aesKey) {
        // The scanner is notified only if the key was accepted.
        if (receiveAesKey()) {
            sendNotify();
        }
    } else if (item == BleInfo::networkInfo) {
        getNetwork();
    } else if (isBatteryItem(item)) {
        manageBatteryFeedback(item);
    } else if (isVoltageItem(item)) {
        manageVoltageFeedback(item);
    } else if (item == BleInfo::sshPass) {
        emit handshake(id(), HandshakeMsg::info,
                       QStringLiteral("SSH Password: %1").arg(payloadText()));
    } else if (item == BleInfo::ssid) {
        emit handshake(id(), HandshakeMsg::info,
                       QStringLiteral("Latest SSID: %1").arg(payloadText()));
    } else if (item == BleInfo::log) {
        emit handshake(id(), HandshakeMsg::log, payloadText());
    } else if (isDeviceInfoItem(item)) {
        emit deviceInfoValue(id(), item, payloadText());
    } else if (item == BleInfo::countryCode) {
        emit countryCode(id(), payloadText());
    } else if (isSettingValueItem(item)) {
        emit settingValue(id(), item, rxFramer.rx.value);
    }
}

// Successful decryption is what moves the link to authenticated; on failure the state stays and no
// network is announced.
bool Probe::getNetwork() {
    auto plain = decrypt();
    if (!plain) {
        QOV_LOG(error) << "error getting network information";
        return false;
    }
    linkState_ = LinkState::authenticated;
    const QString text = QString::fromUtf8(plain->data(), static_cast<int>(plain->size()));
    // Wipes the decrypted buffer once its text is copied. Unlike a plain memset, OPENSSL_cleanse
    // is not removed by the optimiser when the buffer is about to die.
    OPENSSL_cleanse(plain->data(), plain->size());
    emit networkInfo(id(), text);
    return true;
}

bool Probe::sendTime() {
    const QString text = utcTimestamp();
    const std::string encrypted = encrypt(text.toUtf8().toStdString());
    // An empty result is how encrypt reports failure, here and in the other senders.
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("Time Encrypt"));
        return false;
    }
    // Announced before the packet goes out; the returned value, not this message, tells how the
    // sending went.
    emit handshake(id(), HandshakeMsg::sendingTime, text);
    return sendCommand(BleCmd::response, BleInfo::time, encrypted);
}

// The preconditions are checked in turn: an identity, since the certificate path comes from it,
// then a logged-in user, then a readable certificate file. Only the first two failures reach the
// handshake signal; the file and hash failures are logged.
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
    // Three comma-separated fields: for user "u7" with developer rights the text is "u7", the
    // certificate's hash, then "1"; without those rights the last field is "0".
    std::string text = userId_.toUtf8().toStdString() + "," + hash + "," + (developer_ ? "1" : "0");
    const std::string encrypted = encrypt(text);
    // Wiped before the result is checked, so the failing path clears the plain text as well.
    OPENSSL_cleanse(text.data(), text.size());
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("User ID Encrypt"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingUser);
    return sendCommand(BleCmd::response, BleInfo::user, encrypted);
}

bool Probe::sendCertTLS() {
    // Without an identity the path is empty and the open fails, so both cases share one message.
    QFile file(identity() ? QString::fromStdString(identity()->certificatePath()) : QString());
    if (!file.open(QIODevice::ReadOnly)) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No TLS Cert"));
        return false;
    }
    // Asking for one byte more than fits tells a file of exactly the maximum size, which is
    // accepted, from a longer one, without loading a huge file whole.
    const QByteArray bytes = file.read(maxCertificateSize + 1);
    if (bytes.size() > maxCertificateSize) {
        QOV_LOG(error) << "TLS cert file is larger than a packet can carry";
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("No TLS Cert"));
        return false;
    }
    // QFile also returns no bytes after a read error, so this covers that case too.
    if (bytes.isEmpty()) {
        QOV_LOG(error) << "Read empty TLS cert file";
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingTls);
    return sendCommand(BleCmd::response, BleInfo::localCert, bytes.toStdString());
}

bool Probe::sendApSettings() {
    // The text has to be set before the scanner asks; an empty one is logged and the request goes
    // unanswered.
    if (pendingText_.isEmpty()) {
        QOV_LOG(error) << "cannot send empty ap network configuration";
        return false;
    }
    const std::string encrypted = encrypt(pendingText_.toStdString());
    if (encrypted.empty()) {
        emit handshake(id(), HandshakeMsg::error, QStringLiteral("AP Encrypt"));
        return false;
    }
    emit handshake(id(), HandshakeMsg::sendingNetwork, QStringLiteral("AP Settings"));
    return sendCommand(BleCmd::response, BleInfo::apSettings, encrypted);
}

bool Probe::sendWfPltInfo() {
    if (pendingText_.isEmpty()) {
        QOV_LOG(error) << "Cannot send empty WiFi PLT test info";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("WiFi Testing Info Sent"));
    // The text is sent as it stands, with no encrypt step, so an empty text is the only failure
    // handled here.
    return sendCommand(BleCmd::response, BleInfo::wfTestInfo, pendingText_.toStdString());
}

} // namespace qov::bluetooth
