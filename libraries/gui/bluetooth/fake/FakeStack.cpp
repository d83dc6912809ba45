/*
 * Keeps scripted peripherals in a map keyed by address text and hands out controllers and agents
 * for them. A controller is bound to its peripheral when it is created, so a peripheral has to be
 * added before the controller that should reach it.
 */
#include "gui/bluetooth/fake/FakeStack.h"

#include "gui/bluetooth/fake/Ports.h"

#include <QBluetoothAddress>

namespace qov::bluetooth::fake {

Stack::Stack() = default;
Stack::~Stack() = default;

Peripheral* Stack::add(const QBluetoothDeviceInfo& info) {
    auto& slot = peripherals_[info.address().toString()];
    // Adding an address a second time destroys the earlier peripheral.
    slot = std::make_unique<Peripheral>(info);
    return slot.get();
}

// The text must be spelled as QBluetoothAddress prints it, in upper-case hex with colons, or the
// lookup yields null.
Peripheral* Stack::peripheral(const QString& address) const {
    const auto found = peripherals_.find(address);
    return found == peripherals_.end() ? nullptr : found->second.get();
}

ControllerPort* Stack::createCentral(const QBluetoothDeviceInfo& info, QObject* parent) {
    ++controllersMade;
    return new Controller(peripheral(info.address().toString()), parent);
}

AgentPort* Stack::createAgent(QObject* parent) {
    auto* agent = new Agent(parent);
    agents.emplace_back(agent);
    return agent;
}

QBluetoothDeviceInfo deviceInfo(const QString& address, const QString& name, bool lowEnergy,
                                qint16 rssi) {
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setCoreConfigurations(lowEnergy ? QBluetoothDeviceInfo::LowEnergyCoreConfiguration
                                         : QBluetoothDeviceInfo::BaseRateCoreConfiguration);
    info.setRssi(rssi);
    return info;
}

} // namespace qov::bluetooth::fake
