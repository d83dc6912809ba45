#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QLowEnergyService>
#include <QObject>

#include <cstdint>
#include <string>

namespace qov::bluetooth {

class ServicePort;

/// One GATT service of a connected device: owns its port, follows its discovery, switches
/// notifications on and off through descriptor 0x2902, and tells the device when the
/// service became usable and when it stopped. The base of every service wrapper.
class Service : public QObject {
    Q_OBJECT

public:
    /// Takes ownership of `service`, which may be null.
    Service(ServicePort* service, QObject* parent);
    ~Service() override;

    /// The service's UUID; null without a service.
    QBluetoothUuid serviceUuid() const;
    /// Starts detail discovery; false without a service.
    bool init();
    bool isDiscovering() const;
    /// The service reached the discovered state and has not stopped since.
    bool connected() const { return connected_; }
    ServicePort* service() const { return service_; }

    /// Switches notifications of a characteristic on; fails only when the service is not
    /// discovered. `initialValue` receives the first byte of a non-empty cached value.
    bool subscribeTo(const QBluetoothUuid& characteristic, std::uint8_t* initialValue = nullptr);
    /// Switches them off; succeeds when the service is not discovered, fails when the
    /// characteristic or its descriptor is missing.
    bool unsubscribe(const QBluetoothUuid& characteristic);

    /// Ends the use of the service: not connected, `disconnected`.
    virtual bool stop();
    /// Begins the use of the service.
    virtual bool start();

signals:
    void serviceConnected(QBluetoothUuid uuid);
    void disconnected(QBluetoothUuid uuid);

public slots:
    virtual void onStateChanged(QLowEnergyService::ServiceState state);
    virtual void onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value);
    virtual void onCharWritten(const QBluetoothUuid& characteristic, const QByteArray& value);
    virtual void onDescWritten(const QBluetoothUuid& descriptor, const QByteArray& value);
    void onError(QLowEnergyService::ServiceError error);

protected:
    bool connected_ = false;
    ServicePort* service_ = nullptr;
};

/// The brace form of a UUID, as logs write it.
std::string uuidText(const QBluetoothUuid& uuid);

} // namespace qov::bluetooth
