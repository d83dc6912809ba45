/*
 * Holds the state that a test scripts and inspects, and turns the test's calls into events on the
 * live link. Notifications, held discoveries and service errors go to the service ports created
 * over that link, while a link drop goes to the controller. Ports and controllers write their
 * records straight into this object.
 */
#include "gui/bluetooth/fake/Peripheral.h"

#include "gui/bluetooth/fake/Ports.h"
#include "gui/bluetooth/services/DataExchange.h"

namespace qov::bluetooth::fake {

Peripheral::Peripheral(QBluetoothDeviceInfo i, QObject* parent)
    : QObject(parent), info(std::move(i)) {}

Peripheral::~Peripheral() = default;

std::vector<QByteArray> Peripheral::writesTo(const QBluetoothUuid& characteristic) const {
    std::vector<QByteArray> out;
    for (const Write& w : writes) {
        if (w.characteristic == characteristic) {
            out.push_back(w.value);
        }
    }
    return out;
}

QByteArray Peripheral::bytesWrittenTo(const QBluetoothUuid& characteristic) const {
    QByteArray out;
    for (const QByteArray& v : writesTo(characteristic)) {
        out += v;
    }
    return out;
}

bool Peripheral::notify(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (!isConnected() || !isSubscribed(characteristic)) {
        return false;
    }
    bool delivered = false;
    // Iterates over a copy, because a slot run by the notification may drop the link, which clears
    // ports_.
    const auto ports = ports_;
    for (const QPointer<Service>& port : ports) {
        if (port) {
            // The call stands before the flag so that a port is still notified after another has
            // delivered.
            delivered = port->notify(characteristic, value) || delivered;
        }
    }
    return delivered;
}

bool Peripheral::acknowledge() {
    return notify(DataExchange::txAckUuid(), ackValue);
}

void Peripheral::finishDiscovery(const QBluetoothUuid& service) {
    const auto ports = ports_;
    for (const QPointer<Service>& port : ports) {
        if (port && port->serviceUuid() == service) {
            port->finishDiscovery();
        }
    }
}

void Peripheral::failService(const QBluetoothUuid& service, QLowEnergyService::ServiceError error) {
    const auto ports = ports_;
    for (const QPointer<Service>& port : ports) {
        if (port && port->serviceUuid() == service) {
            port->fail(error);
        }
    }
}

void Peripheral::dropLink() {
    if (link_) {
        link_->linkDown();
    }
}

bool Peripheral::isConnected() const {
    // Closing counts as connected, so notifications still go out while a disconnection is pending.
    return link_ && link_->state() != QLowEnergyController::UnconnectedState &&
           link_->state() != QLowEnergyController::ConnectingState;
}

} // namespace qov::bluetooth::fake

#include "moc_Peripheral.cpp"
