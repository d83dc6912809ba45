/*
 * Separates a device search from the agent that performs it: commands go in through the virtual
 * methods, results come back as signals.
 */
#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QList>
#include <QObject>

namespace qov::bluetooth {

/// The stack's device discovery: what the search uses of a discovery agent.
class AgentPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AgentPort() override;

    virtual void start(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods methods) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setLowEnergyDiscoveryTimeout(int milliseconds) = 0;
    virtual QList<QBluetoothDeviceInfo> discoveredDevices() const = 0;

signals:
    void deviceDiscovered(const QBluetoothDeviceInfo& info);
    // Qt's agent does not emit this after an error, so a search has to treat `error` as an end
    // too.
    void finished();
    void error(QBluetoothDeviceDiscoveryAgent::Error error);
};

} // namespace qov::bluetooth
