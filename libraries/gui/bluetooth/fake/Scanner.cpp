/*
 * Plays the device end of a packet protocol carried in small characteristic writes. Incoming
 * chunks go through a framer, and each completed packet is checked against the current step, which
 * decides what is requested next. Outgoing packets are cut into chunks on one queue that advances
 * when the application writes an acknowledgement. Mismatches are collected as text instead of
 * stopping the run, and a packet of the wrong kind leaves the step where it was.
 */
#include "gui/bluetooth/fake/Scanner.h"

#include "core/crypto/AppSSL.h"
#include "gui/bluetooth/services/DataExchange.h"

#include <QRegularExpression>

namespace qov::bluetooth::fake {

namespace {

using comm::BleCmd;
using comm::BleInfo;

// Lies apart from the handshake's own steps, 0 to 7, so the two cannot be confused.
constexpr int reconfigStep = 10;

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

} // namespace

QByteArray Packet::bytes() const {
    QByteArray out;
    out.append(char(comm::bleHeaderByte));
    out.append(char(cmd));
    out.append(char(info));
    out.append(char(value));
    // The length is 16 bits, low byte first: a payload of 300 bytes gives 2C 01. Longer than 65535
    // does not fit.
    out.append(char(payload.size() & 0xFF));
    out.append(char((payload.size() >> 8) & 0xFF));
    return out + payload;
}

std::vector<Packet> completedPackets(comm::BleFramer& framer, const QByteArray& chunk) {
    std::vector<Packet> packets;
    for (const char b : chunk) {
        // One chunk may complete several packets or none; an unfinished packet stays in the
        // framer, so the same framer must be passed for the next chunk.
        if (framer.push(static_cast<std::uint8_t>(b))) {
            packets.push_back(
                {comm::BleCmd(framer.rx.cmd), comm::BleInfo(framer.rx.info), framer.rx.value,
                 QByteArray(reinterpret_cast<const char*>(framer.rxPayload()), framer.rxLength())});
        }
    }
    return packets;
}

Scanner::Scanner(Peripheral* peripheral, QObject* parent)
    : QObject(parent), channelKey(QByteArrayLiteral("0123456789abcdef")), peripheral_(peripheral) {
    // Queued: the scanner answers after the application's write has returned, as a peer
    // would.
    connect(peripheral_, &Peripheral::written, this, &Scanner::onWritten, Qt::QueuedConnection);
}

Scanner::~Scanner() = default;

QByteArray Scanner::encrypt(const QByteArray& plain) const {
    return QByteArray::fromStdString(ssl::aesEncrypt(text(plain), text(channelKey)));
}

QByteArray Scanner::decrypt(const QByteArray& data) const {
    return QByteArray::fromStdString(ssl::aesDecrypt(text(data), text(channelKey)));
}

void Scanner::send(const Packet& packet) {
    const QByteArray bytes = packet.bytes();
    // With chunkSize 20, a packet of 45 bytes becomes chunks of 20, 20 and 5. chunkSize must be
    // positive for the loop to advance.
    for (int at = 0; at < bytes.size(); at += chunkSize) {
        outgoing_.push_back(bytes.mid(at, chunkSize));
    }
    // While a chunk awaits its acknowledgement, new ones only queue behind it, which keeps packets
    // whole and in order.
    if (!awaitingAck_) {
        sendNextChunk();
    }
}

void Scanner::sendNextChunk() {
    if (outgoing_.empty()) {
        return;
    }
    const QByteArray chunk = outgoing_.front();
    outgoing_.pop_front();
    awaitingAck_ = true;
    ++chunksToApplication;
    if (!peripheral_->notify(DataExchange::rxUuid(), chunk)) {
        problem(QStringLiteral("chunk not delivered"));
    }
}

void Scanner::onWritten(const QBluetoothUuid& characteristic, const QByteArray& value) {
    // The write itself is the acknowledgement; its value is not looked at.
    if (characteristic == DataExchange::rxAckUuid()) {
        awaitingAck_ = false;
        sendNextChunk();
        return;
    }
    if (characteristic != DataExchange::txUuid()) {
        return;
    }
    ++chunksFromApplication;
    for (const Packet& p : completedPackets(framer_, value)) {
        received.push_back(p);
        onPacket(p);
    }
}

void Scanner::problem(const QString& text) {
    problems.append(text);
}

void Scanner::request(BleInfo item) {
    send({BleCmd::request, item, 0, {}});
}

void Scanner::onPacket(const Packet& p) {
    // With the handshake off, packets are still kept in received, but nothing is answered.
    if (!runHandshake) {
        return;
    }
    // Accepted at any step, so the application can restart the handshake midway.
    if (p.cmd == BleCmd::boot) {
        step_ = 0;
        finished = false;
        request(BleInfo::publicKeyApp);
        return;
    }
    if (p.cmd == BleCmd::networkReconfig) {
        // Asks for the network to join, then authenticates again.
        step_ = reconfigStep;
        finished = false;
        request(BleInfo::networkInfoApp);
        return;
    }
    const auto expect = [&](BleCmd cmd, BleInfo info) {
        if (p.cmd == cmd && p.info == info) {
            return true;
        }
        problem(QStringLiteral("step %1: unexpected packet %2/%3")
                    .arg(step_)
                    .arg(int(p.cmd))
                    .arg(int(p.info)));
        return false;
    };
    switch (step_) {
    case 0:
        if (expect(BleCmd::response, BleInfo::publicKeyApp)) {
            publicKey = p.payload;
            // A failed content check is only noted and the step still advances, so later answers
            // are checked too.
            if (!publicKey.startsWith("-----BEGIN PUBLIC KEY-----")) {
                problem(QStringLiteral("public key is not PEM"));
            }
            step_ = 1;
            request(BleInfo::publicKeyHash);
        }
        break;
    case 1:
        if (expect(BleCmd::response, BleInfo::publicKeyHash)) {
            // The hash has to cover the key bytes exactly as they arrived in the previous step.
            if (p.payload.toStdString() != sha1Hex(publicKey)) {
                problem(QStringLiteral("public key hash does not match"));
            }
            step_ = 2;
            // From here the time, user and network texts are encrypted under this channel key,
            // while the certificate and settings are taken as sent.
            send({BleCmd::response, BleInfo::aesKey, 0,
                  QByteArray::fromStdString(
                      ssl::encryptWithPublicKey(text(channelKey), text(publicKey)))});
        }
        break;
    case 2:
        if (expect(BleCmd::notify, BleInfo::none)) {
            step_ = 3;
            request(BleInfo::time);
        }
        break;
    case 3:
        if (expect(BleCmd::response, BleInfo::time)) {
            timeText = QString::fromUtf8(decrypt(p.payload));
            static const QRegularExpression stamp(QRegularExpression::anchoredPattern(
                QStringLiteral("\\d{4}:\\d\\d:\\d\\d:\\d\\d:\\d\\d:\\d\\d")));
            // Four digits and five colon-led pairs make 4 + 5 * 3 = 19 characters, and the
            // encrypted payload must be 16 bytes longer, 35 in all.
            if (p.payload.size() != 16 + 19 || !stamp.match(timeText).hasMatch()) {
                problem(QStringLiteral("bad time"));
            }
            step_ = 4;
            request(BleInfo::user);
        }
        break;
    case 4:
        if (expect(BleCmd::response, BleInfo::user)) {
            userText = QString::fromUtf8(decrypt(p.payload));
            step_ = 5;
            request(BleInfo::localCert);
        }
        break;
    case 5:
        if (expect(BleCmd::response, BleInfo::localCert)) {
            certificate = p.payload;
            const QStringList parts = userText.split(QLatin1Char(','));
            // The second of the three user fields must be the certificate's hash. The user text
            // arrives a step earlier, so the comparison has to wait until here.
            if (parts.size() != 3 || parts.at(1).toStdString() != sha1Hex(certificate)) {
                problem(QStringLiteral("user text does not name the certificate"));
            }
            step_ = 6;
            request(BleInfo::syncSettings);
        }
        break;
    case 6:
        if (expect(BleCmd::response, BleInfo::syncSettings)) {
            settings = p.payload;
            step_ = 7;
            // Sending may only queue the report, so finished can be true while its chunks still
            // wait. Step 7 has no case: further packets are ignored until a boot or
            // reconfiguration.
            send({BleCmd::response, BleInfo::networkInfo, 0, encrypt(networkReport.toUtf8())});
            finished = true;
        }
        break;
    case reconfigStep:
        if (expect(BleCmd::response, BleInfo::networkInfoApp)) {
            joinRequest = QString::fromUtf8(decrypt(p.payload));
            // Re-enters the handshake at the public key without a boot packet; finished turns true
            // again only after all its steps.
            step_ = 0;
            request(BleInfo::publicKeyApp);
        }
        break;
    default:
        break;
    }
}

} // namespace qov::bluetooth::fake

#include "moc_Scanner.cpp"
