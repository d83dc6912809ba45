#pragma once

#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/devices/AdvInfo.h"
#include "gui/bluetooth/devices/Device.h"

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qov::peripheral {

/// The devices of one kind found so far, with the user's choice, its connection state and
/// the automatic connection to the device the user chose before.
class Peripheral : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList list READ list NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(int connection READ connection NOTIFY connectionChanged)

public:
    enum Connection : int { notConnected = 0, connected = 1, connecting = 2 };

    Peripheral(const PropertyQt<bool>& autoConnect, const QString& knownId,
               QObject* parent = nullptr);
    ~Peripheral() override;

    /// The devices' names in order of discovery.
    virtual QStringList list() const;
    int count() const { return static_cast<int>(devices_.size()); }
    int current() const { return current_; }
    int connection() const { return connection_; }
    bool autoConnect() const { return autoConnect_; }
    const QString& knownId() const { return knownId_; }
    const std::vector<std::shared_ptr<bluetooth::Device>>& devices() const { return devices_; }

    Q_INVOKABLE void connectToDevice(int index);
    Q_INVOKABLE void disconnectFromDevice();

signals:
    void listChanged(QStringList list);
    void countChanged(int count);
    void currentChanged(int current);
    void connectionChanged(int connection);
    void addKnown(QString id);
    void removeKnown(QString id);

public slots:
    virtual void onFound(QBluetoothDeviceInfo nfo, bluetooth::AdvInfo ai) = 0;
    /// Forgets the devices the finished scan did not see, unless linked or the current one.
    void onDiscoveryComplete(bluetooth::DiscoveredDevices devices);
    void setAutoConnect(bool connect);

protected:
    void setConnection(int connection);
    /// Adds a new device, announces the list and connects it when it is the known one.
    void append(std::shared_ptr<bluetooth::Device> device);
    bluetooth::Device* find(const QString& id) const;

private:
    bool autoConnect_;
    int current_ = -1;
    int connection_ = notConnected;
    QString knownId_;
    std::vector<std::shared_ptr<bluetooth::Device>> devices_;
};

} // namespace qov::peripheral
