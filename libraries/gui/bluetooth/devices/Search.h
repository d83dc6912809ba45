#pragma once

#include "gui/bluetooth/devices/AdvInfo.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QObject>

#include <memory>

namespace qov::bluetooth {

class AgentPort;
class Stack;

/// One discovery agent running Low Energy scans: announces each probe, cast and pedal it
/// sees, and the supported devices when a scan ends.
class Search : public QObject {
    Q_OBJECT

public:
    enum ScanState { started = 0, probeSeen = 1, restarted = 2 };

    /// `restartMs`: a scan that saw no probe by then is restarted once.
    explicit Search(QObject* parent, std::shared_ptr<Stack> stack = {}, int restartMs = 2000);
    ~Search() override;

    bool startSearching(bool restart);
    bool start() { return startSearching(false); }
    /// Stops the agent and asks every device to disconnect (`disconnectAll` with no id).
    void stopSearching();
    void stopAgent();
    bool isSearching() const;
    int scanState() const { return scanState_; }
    AgentPort* agent() const { return agent_; }

signals:
    void newProbe(QBluetoothDeviceInfo nfo, AdvInfo ai);
    void newCast(QBluetoothDeviceInfo nfo, AdvInfo id);
    void newPedal(QBluetoothDeviceInfo nfo, AdvInfo id);
    void disconnectAll(QString id);
    void discoveryComplete(DiscoveredDevices devices);
    void discoveryError(QBluetoothDeviceDiscoveryAgent::Error err);

public slots:
    void onDiscovered(const QBluetoothDeviceInfo& info);
    void onDiscoveryFinished();
    void onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error err);
    void onStopSearching();
    void setDiscoveryTimeout(int timeoutMs);

private:
    AgentPort* agent_;
    int scanState_ = started;
    int restartMs_;
};

} // namespace qov::bluetooth
