#pragma once

#include "gui/bluetooth/stack/AgentPort.h"

namespace qov::bluetooth::fake {

/// A discovery agent that tests drive: they report devices, end or fail the scan.
class Agent : public AgentPort {
    Q_OBJECT

public:
    using AgentPort::AgentPort;
    ~Agent() override;

    void start(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods methods) override;
    void stop() override;
    bool isActive() const override { return active; }
    void setLowEnergyDiscoveryTimeout(int milliseconds) override { timeoutMs = milliseconds; }
    QList<QBluetoothDeviceInfo> discoveredDevices() const override { return devices; }

    /// Lists the device and reports it.
    void discover(const QBluetoothDeviceInfo& info);
    /// Ends the scan: no longer active, `finished`.
    void finish();
    /// Fails the scan: no longer active, `error`.
    void fail(QBluetoothDeviceDiscoveryAgent::Error error);

    bool active = false;
    int starts = 0;
    int stops = 0;
    int timeoutMs = -1;
    QBluetoothDeviceDiscoveryAgent::DiscoveryMethods methods;
    QList<QBluetoothDeviceInfo> devices;
};

} // namespace qov::bluetooth::fake
