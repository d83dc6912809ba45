#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace qov::bluetooth {

class ControllerPort;
class Service;
class ServicePort;
class Stack;

/// The fixed waits of a device, in milliseconds; tests shorten them.
struct DeviceIntervals {
    /// From a disconnection after a connection error to the next attempt.
    int retry = 1000;
    /// From an accepted disconnect request to a direct disconnect of the controller.
    int disconnectGuard = 2000;
};

/// The base of every Bluetooth LE peripheral: one central controller per connection
/// attempt, services discovered and their wrappers brought up one at a time, taken down
/// on request, and a connection that fails while it is set up retried three times.
class Device : public QObject {
    Q_OBJECT

public:
    using Intervals = DeviceIntervals;

    Device(const QBluetoothDeviceInfo& info, QObject* parent, std::shared_ptr<Stack> stack = {},
           DeviceIntervals intervals = DeviceIntervals());
    ~Device() override;

    bool connectToDevice();
    bool disconnectFromDevice();
    bool isConnected() const;
    /// A link is being made, is up or is being taken down.
    bool hasLink() const;
    bool isReady() const;
    bool setRssi(const QBluetoothDeviceInfo& info);
    bool resetRssi();
    /// Takes the wrapper; `first` puts it at the front, so that it is initialised first.
    void addService(std::unique_ptr<Service> service, bool first = false);
    void makeController();

    const QString& id() const { return id_; }
    const QString& serial() const { return serial_; }
    const QString& name() const { return name_; }
    std::int16_t rssi() const { return rssi_; }
    const QBluetoothDeviceInfo& info() const { return info_; }
    ControllerPort* controller() const { return controller_; }
    const std::vector<Service*>& services() const { return services_; }
    bool notifyDisconnect() const { return notifyDisconnect_; }

    /// Every wrapper is connected.
    virtual void servicesReady() = 0;
    /// Stores advertised data; true when it changed.
    virtual bool updateAdvertisement(const QBluetoothDeviceInfo& info);

signals:
    void connected(QString id);
    void connectFailed(QString id, QLowEnergyController::Error error);
    void disconnected(QString id);
    void stopSearching();
    void notifyDisconnectChanged(bool notify);

public slots:
    /// The controller discovered a service: subclasses add wrappers for those they use.
    virtual void onService(const QBluetoothUuid& uuid) = 0;
    virtual void onConnected();
    virtual void onDisconnected();
    void onDiscoveryFinished();
    void onServiceConnected(QBluetoothUuid uuid);
    void onServiceDisconnected(QBluetoothUuid uuid);
    void onDisconnect(QString keep);
    void onError(QLowEnergyController::Error error);
    void notifyDisconnectAcknowledged();

protected:
    /// Replaces the display name taken from the advertisement.
    void setName(const QString& name) { name_ = name; }
    /// Replaces the serial taken from the advertisement.
    void setSerial(const QString& serial) { serial_ = serial; }
    /// Creates the stack's port for a discovered service, for a wrapper to take.
    ServicePort* createServiceObject(const QBluetoothUuid& uuid);

private:
    void initNext();
    void releaseServices();

    QString id_;
    QString serial_;
    QString name_;
    std::int16_t rssi_;
    unsigned connectAttempts_ = 0;
    bool notifyDisconnect_ = false;
    QBluetoothDeviceInfo info_;
    ControllerPort* controller_ = nullptr;
    std::vector<Service*> services_;
    std::shared_ptr<Stack> stack_;
    Intervals intervals_;
    QTimer* disconnectGuard_;
};

} // namespace qov::bluetooth
