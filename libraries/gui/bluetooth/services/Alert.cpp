/*
 * Turns a two-level alert request into a single one-byte write, keeping no state between calls.
 */
#include "gui/bluetooth/services/Alert.h"

#include "gui/bluetooth/stack/ServicePort.h"

namespace qov::bluetooth {

Alert::Alert(ServicePort* service, QObject* parent) : Service(service, parent) {}

Alert::~Alert() = default;

QBluetoothUuid Alert::uuid() {
    return QBluetoothUuid(QBluetoothUuid::ImmediateAlert);
}

QBluetoothUuid Alert::levelUuid() {
    return QBluetoothUuid(QBluetoothUuid::AlertLevel);
}

void Alert::alert(bool high) {
    // Without a service or the characteristic the call silently does nothing, so callers need no
    // check of their own.
    if (service_ && service_->hasCharacteristic(levelUuid())) {
        service_->writeCharacteristic(levelUuid(), QByteArray::fromHex(high ? "02" : "01"),
                                      QLowEnergyService::WriteWithoutResponse);
    }
}

} // namespace qov::bluetooth

#include "moc_Alert.cpp"
