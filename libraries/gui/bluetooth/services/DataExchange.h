#pragma once

#include "gui/bluetooth/services/Service.h"

#include <QByteArray>
#include <QQueue>

#include <cstdint>

namespace qov::bluetooth {

/// The byte pipe to a scanner or cast device: outgoing messages go in chunks of at most
/// the packet size, each after the previous one's acknowledgement; incoming chunks are
/// handed on and acknowledged one by one.
class DataExchange : public Service {
    Q_OBJECT

public:
    /// The smallest chunk size that is set or taken from an acknowledgement.
    static constexpr std::uint16_t minPacketSize = 20;

    DataExchange(ServicePort* service, QObject* parent);
    ~DataExchange() override;

    static QBluetoothUuid uuid();
    /// Device to application: chunks of the device's stream (notified).
    static QBluetoothUuid rxUuid();
    /// Application to device: the acknowledgement of each received chunk.
    static QBluetoothUuid rxAckUuid();
    /// Application to device: chunks of the application's stream.
    static QBluetoothUuid txUuid();
    /// Device to application: acknowledgement of each sent chunk, with the next chunk size.
    static QBluetoothUuid txAckUuid();

    bool start() override;
    bool stop() override;

    /// Sends one message, or queues it behind the one in flight; `continuation` sends the
    /// next chunk of the message in flight.
    bool write(const QByteArray& data, bool continuation = false);
    bool setPacketSize(std::uint16_t size);
    /// Drops the queued messages; the one in flight goes on.
    void clearQueue();

    std::uint16_t packetSize() const { return packetSize_; }
    bool busy() const { return busy_; }
    int queued() const { return queue_.size(); }

signals:
    void data(QByteArray data);

public slots:
    void onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) override;

private:
    std::uint16_t packetSize_ = minPacketSize;
    bool busy_ = false;
    QByteArray remainder_;
    QQueue<QByteArray> queue_;
};

} // namespace qov::bluetooth
