/*
 * Plays the cast's side of the packet protocol on top of a fake peripheral. Bytes written by the
 * application are assembled into packets, recorded and answered from preset texts. Replies are cut
 * into chunks and queued, with one chunk in flight until the application acknowledges it. The key
 * exchange has to come first, because later payloads are encrypted with the channel key it hands
 * over.
 */
#include "gui/bluetooth/fake/Cast.h"

#include "core/crypto/AppSSL.h"
#include "gui/bluetooth/services/DataExchange.h"

namespace qov::bluetooth::fake {

namespace {

using comm::BleCmd;
using comm::BleInfo;

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

} // namespace

Cast::Cast(Peripheral* peripheral, QObject* parent) : QObject(parent), peripheral_(peripheral) {
    // Queued, so an answer is sent from the event loop and not from inside the application's own
    // write call.
    connect(peripheral_, &Peripheral::written, this, &Cast::onWritten, Qt::QueuedConnection);
}

Cast::~Cast() = default;

QByteArray Cast::encrypt(const QByteArray& plain) const {
    return QByteArray::fromStdString(ssl::aesEncrypt(text(plain), text(channelKey)));
}

void Cast::send(const Packet& packet) {
    const QByteArray bytes = packet.bytes();
    // A packet of 45 bytes becomes chunks of 20, 20 and 5.
    for (int at = 0; at < bytes.size(); at += 20) {
        outgoing_.push_back(bytes.mid(at, 20));
    }
    // While a chunk awaits its acknowledgement the new ones just wait in the queue; onWritten()
    // sends them in order.
    if (!awaitingAck_) {
        sendNextChunk();
    }
}

void Cast::sendNextChunk() {
    if (outgoing_.empty()) {
        return;
    }
    awaitingAck_ = true;
    ++chunksToApplication;
    peripheral_->notify(DataExchange::rxUuid(), outgoing_.front());
    outgoing_.pop_front();
}

void Cast::onWritten(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (characteristic == DataExchange::rxAckUuid()) {
        // Cleared first: if the queue is empty, sendNextChunk() returns early and the next send()
        // may start at once.
        awaitingAck_ = false;
        sendNextChunk();
        return;
    }
    if (characteristic != DataExchange::txUuid()) {
        return;
    }
    // One write may complete no packet or several, so framer_ is a member that lasts from write to
    // write.
    for (const Packet& p : completedPackets(framer_, value)) {
        received.push_back(p);
        onPacket(p);
    }
}

void Cast::onPacket(const Packet& p) {
    // Called just in the branches whose payload is encrypted; the application's public key, for
    // one, arrives in plain form.
    const auto decrypted = [&] {
        return QString::fromStdString(ssl::aesDecrypt(text(p.payload), text(channelKey)));
    };
    if (p.cmd == BleCmd::boot) {
        send({BleCmd::request, BleInfo::publicKeyApp, 0, {}});
    } else if (p.cmd == BleCmd::response && p.info == BleInfo::publicKeyApp) {
        // Wraps the channel key with the public key just received, so the application can recover
        // it with its private key.
        send({BleCmd::response, BleInfo::aesKey, 0,
              QByteArray::fromStdString(
                  ssl::encryptWithPublicKey(text(channelKey), text(p.payload)))});
    } else if (p.cmd == BleCmd::request && p.info == BleInfo::fwRev) {
        send({BleCmd::response, BleInfo::fwRev, 0, encrypt(versions.toUtf8())});
    } else if (p.cmd == BleCmd::request && p.info == BleInfo::networkInfo) {
        send({BleCmd::response, BleInfo::networkInfo, 0, encrypt(knownNetworks.toUtf8())});
    } else if (p.cmd == BleCmd::response && p.info == BleInfo::networkInfoApp) {
        listenText = decrypted();
    } else if (p.cmd == BleCmd::swUpdate && p.info == BleInfo::swUpdateSetup) {
        updateText = decrypted();
    }
}

} // namespace qov::bluetooth::fake

#include "moc_Cast.cpp"
