#pragma once

// The platform's Bluetooth adapter as the readiness check sees it.

#include <QBluetoothLocalDevice>
#include <QObject>

#include <memory>

namespace qov::system {

class BluetoothService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void error(QBluetoothLocalDevice::Error error);
    void hasPermissionChanged(bool hasPermission);
    void isPoweredOnChanged(bool isPoweredOn);

public slots:
    virtual bool isPoweredOn() = 0;
    virtual bool isValid() = 0;
    virtual bool isAvailable() = 0;
    virtual bool hasPermission() = 0;
    virtual void powerOn() = 0;
    virtual void requestPermission() = 0;
};

/// The platform's service: over the host's peer on a device, over the local adapter
/// elsewhere.
std::unique_ptr<BluetoothService> makeBluetoothService(QObject* parent);

} // namespace qov::system
