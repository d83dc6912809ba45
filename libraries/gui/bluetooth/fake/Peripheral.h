#pragma once

// A scripted Bluetooth LE peripheral for tests: services and characteristics by UUID,
// connection errors on demand, acknowledgements of the data exchange service, scripted
// notifications, and every write recorded byte for byte.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <set>
#include <vector>

namespace qov::bluetooth::fake {

class Controller;
class Service;

struct Characteristic {
    QBluetoothUuid uuid;
    /// The value read during detail discovery.
    QByteArray value;
    /// Has the client configuration descriptor 0x2902.
    bool notifiable = true;
};

struct ServiceScript {
    QBluetoothUuid uuid;
    QString name;
    QList<Characteristic> characteristics;
    /// Detail discovery starts but does not finish until `finishDiscovery`.
    bool holdDiscovery = false;
};

struct Write {
    QBluetoothUuid service;
    QBluetoothUuid characteristic;
    QByteArray value;
    QLowEnergyService::WriteMode mode;
};

struct DescriptorWrite {
    QBluetoothUuid service;
    QBluetoothUuid characteristic;
    QBluetoothUuid descriptor;
    QByteArray value;
};

class Peripheral : public QObject {
    Q_OBJECT

public:
    explicit Peripheral(QBluetoothDeviceInfo info, QObject* parent = nullptr);
    ~Peripheral() override;

    QBluetoothDeviceInfo info;
    std::vector<ServiceScript> services;

    /// Each connect request takes the next error, if any: the controller reports it while
    /// connecting and then its disconnection.
    std::deque<QLowEnergyController::Error> connectErrors;
    /// Descriptor writes are confirmed (descriptorWritten).
    bool confirmDescriptorWrites = true;
    /// A disconnect request brings the link down.
    bool answersDisconnect = true;
    /// Every chunk written to the data exchange service is acknowledged at once with
    /// `ackValue`; otherwise `acknowledge` sends the acknowledgement.
    bool autoAck = true;
    QByteArray ackValue = QByteArray(1, char(20));

    std::vector<Write> writes;
    std::vector<DescriptorWrite> descriptorWrites;
    int connectRequests = 0;
    int disconnectRequests = 0;

    /// The values written to one characteristic, in order.
    std::vector<QByteArray> writesTo(const QBluetoothUuid& characteristic) const;
    /// Those values joined.
    QByteArray bytesWrittenTo(const QBluetoothUuid& characteristic) const;

    /// Sends a notification; false when no discovered service of a live connection has
    /// the characteristic with notifications switched on.
    bool notify(const QBluetoothUuid& characteristic, const QByteArray& value);
    /// The data exchange acknowledgement with `ackValue`.
    bool acknowledge();
    /// Ends a held detail discovery.
    void finishDiscovery(const QBluetoothUuid& service);
    /// A service reports an error.
    void failService(const QBluetoothUuid& service, QLowEnergyService::ServiceError error);
    /// The peripheral drops the link.
    void dropLink();

    bool isConnected() const;
    bool isSubscribed(const QBluetoothUuid& characteristic) const {
        return subscribed_.count(characteristic) != 0;
    }

signals:
    /// A characteristic was written (after it was recorded).
    void written(QBluetoothUuid characteristic, QByteArray value);

private:
    friend class Controller;
    friend class Service;

    QPointer<Controller> link_;
    QList<QPointer<Service>> ports_;
    std::set<QBluetoothUuid> subscribed_;
};

} // namespace qov::bluetooth::fake
