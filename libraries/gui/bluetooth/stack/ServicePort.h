#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QLowEnergyService>
#include <QObject>
#include <QString>

namespace qov::bluetooth {

/// The stack's view of one GATT service of a connected peripheral. Characteristics and
/// descriptors are named by UUID; their events carry (UUID, value).
class ServicePort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ServicePort() override;

    virtual QBluetoothUuid serviceUuid() const = 0;
    virtual QString serviceName() const = 0;
    virtual QLowEnergyService::ServiceState state() const = 0;
    virtual void discoverDetails() = 0;

    /// The characteristics, in the service's order (known once details are discovered).
    virtual QList<QBluetoothUuid> characteristics() const = 0;
    virtual bool hasCharacteristic(const QBluetoothUuid& characteristic) const = 0;
    /// The value cached during detail discovery or by the last notification.
    virtual QByteArray characteristicValue(const QBluetoothUuid& characteristic) const = 0;
    virtual bool hasDescriptor(const QBluetoothUuid& characteristic,
                               const QBluetoothUuid& descriptor) const = 0;
    virtual void writeCharacteristic(const QBluetoothUuid& characteristic, const QByteArray& value,
                                     QLowEnergyService::WriteMode mode) = 0;
    virtual void writeDescriptor(const QBluetoothUuid& characteristic,
                                 const QBluetoothUuid& descriptor, const QByteArray& value) = 0;

signals:
    void stateChanged(QLowEnergyService::ServiceState state);
    void characteristicChanged(const QBluetoothUuid& characteristic, const QByteArray& value);
    void characteristicWritten(const QBluetoothUuid& characteristic, const QByteArray& value);
    void descriptorWritten(const QBluetoothUuid& descriptor, const QByteArray& value);
    void error(QLowEnergyService::ServiceError error);
};

} // namespace qov::bluetooth
