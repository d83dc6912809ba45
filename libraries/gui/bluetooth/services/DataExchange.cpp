/*
 * Runs a stop-and-wait byte pipe over one service. write() sends a first chunk and keeps the rest
 * in remainder_; each acknowledgement then triggers the next chunk, then the next queued message,
 * and finally clears busy_. Without acknowledgements nothing moves on, so start() must have
 * subscribed to them before the first write.
 */
#include "gui/bluetooth/services/DataExchange.h"

#include "core/log/Log.h"
#include "gui/bluetooth/stack/ServicePort.h"

namespace qov::bluetooth {

DataExchange::DataExchange(ServicePort* service, QObject* parent) : Service(service, parent) {}

DataExchange::~DataExchange() = default;

QBluetoothUuid DataExchange::uuid() {
    static const QBluetoothUuid id(QStringLiteral("a44b4d92-2c4d-45db-a300-e60706c79289"));
    return id;
}

QBluetoothUuid DataExchange::rxUuid() {
    static const QBluetoothUuid id(QStringLiteral("61aa6629-f1fd-4347-87a6-e086dff7f32f"));
    return id;
}

QBluetoothUuid DataExchange::rxAckUuid() {
    static const QBluetoothUuid id(QStringLiteral("62aa6629-f1fd-4347-87a6-e086dff7f32f"));
    return id;
}

QBluetoothUuid DataExchange::txUuid() {
    static const QBluetoothUuid id(QStringLiteral("8c38b94a-629b-41df-a925-6b6193f6785b"));
    return id;
}

QBluetoothUuid DataExchange::txAckUuid() {
    static const QBluetoothUuid id(QStringLiteral("8d38b94a-629b-41df-a925-6b6193f6785b"));
    return id;
}

bool DataExchange::start() {
    // The second subscription is tried only if the first one succeeded.
    return subscribeTo(rxUuid()) && subscribeTo(txAckUuid());
}

bool DataExchange::stop() {
    return unsubscribe(rxUuid()) && unsubscribe(txAckUuid());
}

bool DataExchange::write(const QByteArray& data, bool continuation) {
    if (!service_ || data.isEmpty()) {
        return false;
    }
    if (service_->state() != QLowEnergyService::ServiceDiscovered ||
        !service_->hasCharacteristic(txUuid())) {
        return false;
    }
    // True here means queued, not sent. Continuations skip this branch, since busy_ is still set
    // while they run and they would otherwise queue themselves.
    if (busy_ && !continuation) {
        queue_.enqueue(data);
        return true;
    }
    busy_ = true;
    QByteArray chunk;
    // With a packet size of 20, a 50-byte message goes as 20, 20 and 10 bytes.
    if (data.size() > packetSize_) {
        chunk = data.left(packetSize_);
        remainder_ = data.mid(packetSize_);
    } else {
        // The chunk must be taken before the clear: on a continuation, data is a reference to
        // remainder_ itself.
        chunk = data;
        remainder_.clear();
    }
    service_->writeCharacteristic(txUuid(), chunk, QLowEnergyService::WriteWithResponse);
    return true;
}

bool DataExchange::setPacketSize(std::uint16_t size) {
    if (size < minPacketSize) {
        QOV_LOG(error) << "Cannot set local packet size to " << size << " (less than min of "
                       << minPacketSize << ")";
        return false;
    }
    packetSize_ = size;
    return true;
}

void DataExchange::clearQueue() {
    queue_.clear();
}

void DataExchange::onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (value.isEmpty()) {
        return;
    }
    if (characteristic == rxUuid()) {
        emit data(value);
        if (service_ && service_->hasCharacteristic(rxAckUuid())) {
            service_->writeCharacteristic(rxAckUuid(), QByteArray(1, char(0x01)),
                                          QLowEnergyService::WriteWithResponse);
        }
        return;
    }
    if (characteristic != txAckUuid()) {
        return;
    }
    // Stays -1 for any other length, which keeps the current size but still counts as an
    // acknowledgement. Bytes 0xF4 0x01 announce 500.
    int announced = -1;
    if (value.size() == 2) {
        announced = std::uint8_t(value.at(0)) | (std::uint8_t(value.at(1)) << 8);
    } else if (value.size() == 1) {
        announced = std::uint8_t(value.at(0));
    }
    // A size below the floor would send empty chunks and never finish.
    if (announced >= minPacketSize) {
        packetSize_ = std::uint16_t(announced);
    }
    if (!remainder_.isEmpty()) {
        write(remainder_, true);
    } else if (!queue_.isEmpty()) {
        // busy_ stays set between messages, so a new write() cannot overtake the queue.
        write(queue_.dequeue(), true);
    } else {
        busy_ = false;
    }
}

} // namespace qov::bluetooth

#include "moc_DataExchange.cpp"
