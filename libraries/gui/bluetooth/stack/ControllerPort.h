#pragma once

#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QObject>

namespace qov::bluetooth {

class ServicePort;

/// The stack's central-role link to one peripheral: what the device classes use of a
/// Low Energy controller. Signals arrive on the thread that owns the port.
class ControllerPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ControllerPort() override;

    virtual QLowEnergyController::ControllerState state() const = 0;
    virtual void connectToDevice() = 0;
    virtual void disconnectFromDevice() = 0;
    virtual void discoverServices() = 0;
    /// A port for a discovered service, a child of `parent`; null when the service is
    /// unknown.
    virtual ServicePort* createServiceObject(const QBluetoothUuid& service,
                                             QObject* parent = nullptr) = 0;

signals:
    void connected();
    void disconnected();
    void serviceDiscovered(const QBluetoothUuid& service);
    void discoveryFinished();
    void error(QLowEnergyController::Error error);
};

} // namespace qov::bluetooth
