#pragma once

// A scripted scanner on a fake peripheral's data exchange service: it reads the
// application's packets, answers in chunks (each after the application's acknowledgement
// of the previous one), and, once powered on, runs the secure handshake in order,
// checking every answer it gets.

#include "core/comm/BleFramer.h"
#include "gui/bluetooth/fake/Peripheral.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <vector>

namespace qov::bluetooth::fake {

struct Packet {
    comm::BleCmd cmd = comm::BleCmd::none;
    comm::BleInfo info = comm::BleInfo::none;
    std::uint8_t value = 0;
    QByteArray payload;

    /// The packet's wire bytes.
    QByteArray bytes() const;
};

/// The packets that `chunk` completes, fed byte by byte to `framer`.
std::vector<Packet> completedPackets(comm::BleFramer& framer, const QByteArray& chunk);

class Scanner : public QObject {
    Q_OBJECT

public:
    explicit Scanner(Peripheral* peripheral, QObject* parent = nullptr);
    ~Scanner() override;

    /// Runs the handshake when the application sends `boot`.
    bool runHandshake = true;
    /// The size of the chunks the scanner sends.
    int chunkSize = 20;
    /// The report sent, encrypted, at the end of the handshake.
    QString networkReport = QStringLiteral("W,ward,10.0.0.9,secret,6,5000,5828,0,aa:bb:cc");
    /// The channel key the scanner draws and sends under the application's public key.
    QByteArray channelKey;

    /// Every packet the application sent, in order.
    std::vector<Packet> received;
    /// What the scanner found wrong in the application's answers.
    QStringList problems;
    /// What the handshake learnt: the public key, the decrypted time and user texts, the
    /// certificate and the settings payload.
    QByteArray publicKey;
    QString timeText;
    QString userText;
    QByteArray certificate;
    QByteArray settings;
    /// The network text received after a reconfiguration, decrypted.
    QString joinRequest;
    /// The network report was sent.
    bool finished = false;
    /// Chunks sent by each side.
    int chunksToApplication = 0;
    int chunksFromApplication = 0;

    /// Sends a packet to the application.
    void send(const Packet& packet);
    /// AES-128-CTR under the channel key in the channel's format.
    QByteArray encrypt(const QByteArray& plain) const;
    QByteArray decrypt(const QByteArray& data) const;

private:
    void onWritten(const QBluetoothUuid& characteristic, const QByteArray& value);
    void onPacket(const Packet& packet);
    void request(comm::BleInfo item);
    void sendNextChunk();
    void problem(const QString& text);

    Peripheral* peripheral_;
    comm::BleFramer framer_;
    std::deque<QByteArray> outgoing_;
    bool awaitingAck_ = false;
    int step_ = -1;
};

} // namespace qov::bluetooth::fake
