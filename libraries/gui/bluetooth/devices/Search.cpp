/*
 * Runs Low Energy scans on one agent and turns its raw results into typed announcements. A device
 * reported during a scan is classified by its name and announced at once; the end of a scan
 * delivers the supported devices as a list. scanState_ is shared between the scan start, the
 * discovery handler and a delayed check that may restart the scan. Stopping comes in two forms,
 * with and without asking the devices to disconnect.
 */
#include "gui/bluetooth/devices/Search.h"

#include "core/log/Log.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/stack/AgentPort.h"
#include "gui/bluetooth/stack/MetaTypes.h"
#include "gui/bluetooth/stack/Stack.h"

#include <QBluetoothAddress>
#include <QTimer>

namespace qov::bluetooth {

namespace {

constexpr auto lowEnergy = QBluetoothDeviceDiscoveryAgent::LowEnergyMethod;

} // namespace

Search::Search(QObject* parent, std::shared_ptr<Stack> stack, int restartMs)
    : QObject(parent), agent_(orQtStack(std::move(stack))->createAgent(this)),
      restartMs_(restartMs) {
    registerBluetoothTypes();
    connect(agent_, &AgentPort::error, this, &Search::onDiscoveryError);
    connect(agent_, &AgentPort::deviceDiscovered, this, &Search::onDiscovered);
    connect(agent_, &AgentPort::finished, this, &Search::onDiscoveryFinished);
}

Search::~Search() {
    stopSearching();
    // The agent's deletion is deferred, so its signals to this object are cut first.
    agent_->disconnect(this);
    agent_->deleteLater();
}

// Returns false, changing nothing, when a scan is running and no restart is asked for. With
// `restart`, the devices are asked to disconnect in both cases: through stopSearching() if a scan
// is active, directly if not. A plain start leaves them connected.
bool Search::startSearching(bool restart) {
    if (agent_->isActive()) {
        if (!restart) {
            return false;
        }
        stopSearching();
    } else if (restart) {
        emit disconnectAll(QString());
    }
    scanState_ = started;
    agent_->start(lowEnergy);
    // With 2000 ms, a probe seen after 1500 ms has set probeSeen and the scan runs on. Casts and
    // pedals do not change scanState_, so a scan that found just those is still restarted. Passing
    // `this` as context drops the callback if the Search is destroyed first.
    QTimer::singleShot(restartMs_, Qt::CoarseTimer, this, [this] {
        if (agent_->isActive() && scanState_ == started) {
            scanState_ = restarted;
            agent_->stop();
            agent_->start(lowEnergy);
        }
    });
    return true;
}

void Search::stopSearching() {
    agent_->stop();
    emit disconnectAll(QString());
}

void Search::stopAgent() {
    agent_->stop();
}

void Search::onStopSearching() {
    if (agent_->isActive()) {
        agent_->stop();
    }
}

bool Search::isSearching() const {
    return agent_->isActive();
}

void Search::setDiscoveryTimeout(int timeoutMs) {
    agent_->setLowEnergyDiscoveryTimeout(timeoutMs);
}

void Search::onDiscovered(const QBluetoothDeviceInfo& info) {
    QOV_LOG(trace) << "discovered device: " << info.name().toStdString();
    if (!isSupported(info)) {
        return;
    }
    const AdvInfo ai{deviceId(info), deviceSerial(info)};
    // A null address gives an empty id, and such a device is not announced.
    if (ai.id.isEmpty()) {
        return;
    }
    if (isProbe(info)) {
        scanState_ = probeSeen;
        // The missing flag is logged but does not hold the probe back: it is announced all the
        // same.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
            QOV_LOG(warn) << "device " << ai.id.toStdString()
                          << " has the correct name but is not marked as low energy";
        }
        emit newProbe(info, ai);
    } else if (isCast(info)) {
        emit newCast(info, ai);
    } else if (isPedal(info)) {
        emit newPedal(info, ai);
    }
}

void Search::onDiscoveryFinished() {
    const QList<QBluetoothDeviceInfo> all = agent_->discoveredDevices();
    QOV_LOG(trace) << "discovered finished with: " << all.size() << " devices found";
    DiscoveredDevices found;
    for (const QBluetoothDeviceInfo& info : all) {
        if (isProbe(info) || isCast(info) || isPedal(info)) {
            found.append(qMakePair(deviceId(info), info));
        }
        QOV_LOG(trace) << "discovered: " << info.name().toStdString() << "|"
                       << info.address().toString().toStdString();
    }
    // Emitted for an empty list too, since FindDevices relies on this signal to begin its pause.
    emit discoveryComplete(found);
}

void Search::onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error err) {
    QOV_LOG(error) << "discovery error: " << int(err);
    emit discoveryError(err);
}

} // namespace qov::bluetooth

#include "moc_Search.cpp"
