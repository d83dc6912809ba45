/*
 * Exposes the outcome of one readiness check as five observable flags, of which at most one is
 * true at a time: four name what blocks the discovery, the last says that nothing does. All are
 * false while no discovery is wanted and while a check is still pending. The object owns both
 * services and reacts to their signals through a state machine started in the constructor, so it
 * needs a running event loop.
 */
#pragma once

// Follows, while a Bluetooth discovery is wanted, whether Bluetooth and (where needed)
// location are permitted and on, and tells which one is missing.

#include "core/qt/PropertyQt.h"
#include "gui/system/BluetoothService.h"
#include "gui/system/LocationService.h"

#include <QObject>

#include <memory>

class QStateMachine;

namespace qov::system {

class EnableServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool bluetoothOffDiscoveryActive READ bluetoothOffDiscoveryActive NOTIFY
                   bluetoothOffDiscoveryActiveChanged)
    Q_PROPERTY(bool bluetoothDeniedDiscoveryActive READ bluetoothDeniedDiscoveryActive NOTIFY
                   bluetoothDeniedDiscoveryActiveChanged)
    Q_PROPERTY(bool locationOffDiscoveryActive READ locationOffDiscoveryActive NOTIFY
                   locationOffDiscoveryActiveChanged)
    Q_PROPERTY(bool locationDeniedDiscoveryActive READ locationDeniedDiscoveryActive NOTIFY
                   locationDeniedDiscoveryActiveChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    /// With the platform's services.
    EnableServices(const PropertyQt<bool>& discoveryActive, QObject* parent = nullptr);
    /// With the given services; the location service may be null (none on the platform).
    EnableServices(const PropertyQt<bool>& discoveryActive,
                   std::unique_ptr<BluetoothService> bluetooth,
                   std::unique_ptr<LocationService> location, QObject* parent = nullptr);
    // Deletes the machine explicitly: left to the QObject base, it would go after the members its
    // states refer to.
    ~EnableServices() override;

    bool bluetoothOffDiscoveryActive() const { return bluetoothOff_.get(); }
    bool bluetoothDeniedDiscoveryActive() const { return bluetoothDenied_.get(); }
    bool locationOffDiscoveryActive() const { return locationOff_.get(); }
    bool locationDeniedDiscoveryActive() const { return locationDenied_.get(); }
    bool ready() const { return ready_.get(); }

    // Asks the service directly, whether or not a discovery is wanted; false without a location
    // service.
    bool isLocationNeeded() const;
    bool isBluetoothAvailable() const;
    bool isLocationAvailable() const;
    void enableBluetooth();
    void enableLocation();
    void requestBluetoothPermission();
    void requestLocationPermission();

signals:
    void bluetoothOffDiscoveryActiveChanged(bool bluetoothOff);
    void bluetoothDeniedDiscoveryActiveChanged(bool bluetoothDenied);
    void locationOffDiscoveryActiveChanged(bool locationOff);
    void locationDeniedDiscoveryActiveChanged(bool locationDenied);
    void readyChanged(bool ready);

public slots:
    void setDiscoveryActive(bool discoveryActive);

private:
    void buildMachine(const PropertyQt<bool>& discoveryActive);

    std::unique_ptr<BluetoothService> bluetooth_;
    // When null, both location outputs stay false and ready depends on Bluetooth alone.
    std::unique_ptr<LocationService> location_;
    PropertyQt<bool> bluetoothOff_;
    PropertyQt<bool> bluetoothDenied_;
    PropertyQt<bool> locationOff_;
    PropertyQt<bool> locationDenied_;
    PropertyQt<bool> ready_;
    // Latest input value, tested by the machine whenever it enters idle.
    bool discoveryActive_ = false;
    QStateMachine* machine_ = nullptr;
};

} // namespace qov::system
