/*
 * Declares the two halves of a simulated connection: one object tracks the link, the other a
 * single GATT service opened over it. Both act on a shared peripheral, which calls back into them
 * to deliver notifications, end a held discovery or drop the link. Once the link is lost its
 * services stay invalid, so a reconnected client has to create new ones.
 */
#pragma once

// The fake stack's controller and service ports.

#include "gui/bluetooth/fake/Peripheral.h"
#include "gui/bluetooth/stack/ControllerPort.h"
#include "gui/bluetooth/stack/ServicePort.h"

#include <QPointer>

namespace qov::bluetooth::fake {

class Controller : public ControllerPort {
    Q_OBJECT

public:
    Controller(Peripheral* peripheral, QObject* parent);
    ~Controller() override;

    QLowEnergyController::ControllerState state() const override { return state_; }
    void connectToDevice() override;
    void disconnectFromDevice() override;
    void discoverServices() override;
    ServicePort* createServiceObject(const QBluetoothUuid& service, QObject* parent) override;

    /// The link went down: every service invalid, then `disconnected`.
    void linkDown();

private:
    // Posts f to the event loop; it does not run if this object is destroyed first.
    template <class F>
    void later(F f);

    // Null for an unknown address, and becomes null if the peripheral is destroyed before the
    // controller.
    QPointer<Peripheral> peripheral_;
    QLowEnergyController::ControllerState state_ = QLowEnergyController::UnconnectedState;
};

class Service : public ServicePort {
    Q_OBJECT

public:
    Service(Peripheral* peripheral, const ServiceScript& script, QObject* parent);
    ~Service() override;

    QBluetoothUuid serviceUuid() const override { return script_.uuid; }
    QString serviceName() const override { return script_.name; }
    QLowEnergyService::ServiceState state() const override { return state_; }
    void discoverDetails() override;
    QList<QBluetoothUuid> characteristics() const override;
    bool hasCharacteristic(const QBluetoothUuid& c) const override;
    QByteArray characteristicValue(const QBluetoothUuid& c) const override;
    bool hasDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d) const override;
    void writeCharacteristic(const QBluetoothUuid& c, const QByteArray& value,
                             QLowEnergyService::WriteMode mode) override;
    void writeDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d,
                         const QByteArray& value) override;

    /// A notification from the peripheral; false when not delivered.
    bool notify(const QBluetoothUuid& c, const QByteArray& value);
    void finishDiscovery();
    // The signal is qualified because the parameter of the same name hides it here.
    void fail(QLowEnergyService::ServiceError error) { emit ServicePort::error(error); }
    void invalidate();

private:
    template <class F>
    void later(F f);
    const Characteristic* find(const QBluetoothUuid& c) const;

    QPointer<Peripheral> peripheral_;
    // A private copy: values stored by notifications stay with this object, and a new service
    // object starts from the scripted ones.
    ServiceScript script_;
    QLowEnergyService::ServiceState state_ = QLowEnergyService::DiscoveryRequired;
};

} // namespace qov::bluetooth::fake
