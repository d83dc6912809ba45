#pragma once

#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/devices/AdvInfo.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QObject>

#include <memory>

class QState;
class QStateMachine;
class QTimer;

namespace qov::bluetooth {

class Search;
class Stack;

/// Runs the search in a cycle while discovery is wanted and the platform's services are
/// ready: scan until the scan timeout, pause for the retry time, scan again.
class FindDevices : public QObject {
    Q_OBJECT

public:
    /// The two int inputs are in seconds; `restartMs` is the search's (see Search).
    FindDevices(const PropertyQt<bool>& discovering, const PropertyQt<bool>& systemServicesReady,
                const PropertyQt<int>& bleScanTimeout, const PropertyQt<int>& bleScanRetry,
                QObject* parent, std::shared_ptr<Stack> stack = {}, int restartMs = 2000);
    ~FindDevices() override;

    Search* search() const { return search_; }
    QTimer* retryTimer() const { return retryTimer_; }
    QStateMachine* machine() const { return machine_; }

signals:
    void discoveryComplete(bluetooth::DiscoveredDevices devices);
    void probeFound(QBluetoothDeviceInfo nfo, AdvInfo id);
    void castFound(QBluetoothDeviceInfo nfo, AdvInfo id);
    void pedalFound(QBluetoothDeviceInfo nfo, AdvInfo id);

public slots:
    void onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error err);
    void setDiscovering(bool discovering);
    void setSystemServicesReady(bool systemServicesReady);
    void setBleScanTimeout(int secs);
    void setBleScanRetry(int secs);

private:
    void build(const PropertyQt<bool>& discovering, const PropertyQt<bool>& systemServicesReady);

    Search* search_;
    QTimer* retryTimer_ = nullptr;
    bool discovering_;
    bool systemServicesReady_;
    int retryMs_;
    QStateMachine* machine_ = nullptr;
};

} // namespace qov::bluetooth
