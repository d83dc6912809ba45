#pragma once

// A scripted cast device on a fake peripheral's data exchange service: it runs the cast's
// side of the handshake (public key, channel key, firmware versions, known networks) and
// keeps the network and update texts it is given, decrypted.

#include "core/comm/BleFramer.h"
#include "gui/bluetooth/fake/Peripheral.h"
#include "gui/bluetooth/fake/Scanner.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <vector>

namespace qov::bluetooth::fake {

class Cast : public QObject {
    Q_OBJECT

public:
    explicit Cast(Peripheral* peripheral, QObject* parent = nullptr);
    ~Cast() override;

    QByteArray channelKey = QByteArrayLiteral("fedcba9876543210");
    /// Sent for the firmware versions and the known networks.
    QString versions = QStringLiteral("3.1.0,1.4.2,2.4.2");
    QString knownNetworks = QStringLiteral("HomeNet,Clinic");

    std::vector<Packet> received;
    /// The listen network and the firmware update texts, decrypted.
    QString listenText;
    QString updateText;
    int chunksToApplication = 0;

    void send(const Packet& packet);
    QByteArray encrypt(const QByteArray& plain) const;

private:
    void onWritten(const QBluetoothUuid& characteristic, const QByteArray& value);
    void onPacket(const Packet& packet);
    void sendNextChunk();

    Peripheral* peripheral_;
    comm::BleFramer framer_;
    std::deque<QByteArray> outgoing_;
    bool awaitingAck_ = false;
};

} // namespace qov::bluetooth::fake
