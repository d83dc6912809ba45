/*
 * Stands in for a real discovery agent by recording calls in plain members and emitting signals on
 * demand. A new start forgets the devices of the previous scan.
 */
#include "gui/bluetooth/fake/Agent.h"

namespace qov::bluetooth::fake {

Agent::~Agent() = default;

void Agent::start(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods m) {
    ++starts;
    methods = m;
    active = true;
    devices.clear();
}

void Agent::stop() {
    ++stops;
    active = false;
}

void Agent::discover(const QBluetoothDeviceInfo& info) {
    devices.append(info);
    emit deviceDiscovered(info);
}

void Agent::finish() {
    // Cleared before the signal, so that a handler asking isActive() finds the scan over.
    active = false;
    emit finished();
}

void Agent::fail(QBluetoothDeviceDiscoveryAgent::Error e) {
    active = false;
    emit error(e);
}

} // namespace qov::bluetooth::fake

#include "moc_Agent.cpp"
