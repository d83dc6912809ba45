#pragma once

// The platform's location service, which some platforms need on for Bluetooth discovery.

#include <QObject>

#include <memory>

namespace qov::system {

class LocationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void isPoweredOnChanged(bool isPoweredOn);
    void hasPermissionChanged(bool hasPermission);

public slots:
    virtual bool isNeeded() = 0;
    virtual bool isAvailable() = 0;
    virtual bool isPoweredOn() = 0;
    virtual bool hasPermission() = 0;
    virtual void powerOn() = 0;
    virtual void requestPermission() = 0;
};

/// Null on a platform without a location service.
std::unique_ptr<LocationService> makeLocationService(QObject* parent);

} // namespace qov::system
