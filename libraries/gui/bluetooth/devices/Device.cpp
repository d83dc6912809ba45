/*
 * Manages one device's link: its controller, its service wrappers and the retries after failed
 * connection attempts. A connection runs from connectToDevice through onConnected to service
 * discovery, after which the wrappers are initialised one at a time until servicesReady is called.
 * Disconnecting runs the other way: services are stopped, the last one to go closes the
 * controller, and onDisconnected discards what is left. Each connection gets a new controller, so
 * controller_ may be null and is checked before use.
 */
#include "gui/bluetooth/devices/Device.h"

#include "core/log/Log.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/services/Service.h"
#include "gui/bluetooth/stack/ControllerPort.h"
#include "gui/bluetooth/stack/MetaTypes.h"
#include "gui/bluetooth/stack/Stack.h"

#include <QTimer>

#include <algorithm>

namespace qov::bluetooth {

namespace {

// The value resetRssi stores to show that no signal strength is known.
constexpr std::int16_t noRssi = 127;
constexpr unsigned maxRetries = 3;

// False for null and for the states in between, such as connecting or discovering, in which
// disconnectFromDevice refuses to act.
bool isUp(const ControllerPort* c) {
    return c && (c->state() == QLowEnergyController::ConnectedState ||
                 c->state() == QLowEnergyController::DiscoveredState);
}

} // namespace

Device::Device(const QBluetoothDeviceInfo& info, QObject* parent, std::shared_ptr<Stack> stack,
               Intervals intervals)
    : QObject(parent), id_(deviceId(info)), serial_(deviceSerial(info)), name_(deviceName(info)),
      rssi_(info.rssi()), info_(info), stack_(orQtStack(std::move(stack))), intervals_(intervals),
      disconnectGuard_(new QTimer(this)) {
    registerBluetoothTypes();
    disconnectGuard_->setSingleShot(true);
    disconnectGuard_->setInterval(intervals_.disconnectGuard);
    // A peer that never confirms its unsubscription must not hold the link.
    connect(disconnectGuard_, &QTimer::timeout, this, [this] {
        if (controller_ && controller_->state() != QLowEnergyController::UnconnectedState) {
            QOV_LOG(warn) << "Disconnecting " << serial_.toStdString()
                          << " directly: no disconnection after the request";
            controller_->disconnectFromDevice();
        }
    });
}

Device::~Device() = default;

// The base takes nothing from the advertisement and so reports no change; setRssi combines an
// override's answer with its own.
bool Device::updateAdvertisement(const QBluetoothDeviceInfo&) {
    return false;
}

bool Device::connectToDevice() {
    if (controller_ && controller_->state() != QLowEnergyController::UnconnectedState) {
        QOV_LOG(warn) << "Attempt to connect to device when service state is "
                      << int(controller_->state());
        return false;
    }
    emit stopSearching();
    // Starts a new count here, while the retry in onDisconnected calls makeController directly and
    // so keeps counting.
    connectAttempts_ = 0;
    makeController();
    controller_->connectToDevice();
    return true;
}

// True means that disconnecting has begun, not that it is done. Each stop() is expected to end in
// onServiceDisconnected, which closes the controller after the last service; the guard timer
// closes it if that does not happen.
bool Device::disconnectFromDevice() {
    // Zero keeps onDisconnected from treating a requested disconnection as a failed attempt and
    // reconnecting.
    connectAttempts_ = 0;
    if (!controller_) {
        return false;
    }
    const auto state = controller_->state();
    if (isUp(controller_)) {
        const auto discovering = std::find_if(services_.begin(), services_.end(),
                                              [](const Service* s) { return s->isDiscovering(); });
        if (discovering != services_.end()) {
            QOV_LOG(warn) << "Attempt to disconnect from device when service "
                          << uuidText((*discovering)->serviceUuid()) << " is discovering";
            return false;
        }
        // Started before the stops, because if they finish at once onDisconnected stops the guard,
        // and a later start would leave it running.
        disconnectGuard_->start();
        if (services_.empty()) {
            controller_->disconnectFromDevice();
            return true;
        }
        // A stop may release every wrapper at once; the loop then ends.
        for (std::size_t i = 0; i < services_.size(); ++i) {
            services_[i]->stop();
        }
        return true;
    }
    if (state != QLowEnergyController::UnconnectedState) {
        QOV_LOG(warn) << "Attempt to disconnect from device when service state is " << int(state);
    }
    return false;
}

bool Device::isConnected() const {
    return isUp(controller_);
}

bool Device::hasLink() const {
    return controller_ && controller_->state() != QLowEnergyController::UnconnectedState;
}

// A discovered device without any wrapped service also counts as ready, since all_of is true for
// an empty list.
bool Device::isReady() const {
    return controller_ && controller_->state() == QLowEnergyController::DiscoveredState &&
           std::all_of(services_.begin(), services_.end(),
                       [](const Service* s) { return s->connected(); });
}

bool Device::setRssi(const QBluetoothDeviceInfo& info) {
    bool changed = false;
    if (info.rssi() != rssi_) {
        rssi_ = info.rssi();
        changed = true;
    }
    // updateAdvertisement stands first so that it runs even when the RSSI has already changed; the
    // other order would skip it.
    return updateAdvertisement(info) || changed;
}

bool Device::resetRssi() {
    if (rssi_ == noRssi) {
        return false;
    }
    rssi_ = noRssi;
    return true;
}

// Ownership passes from the unique_ptr to the Qt parent. The position in the list matters:
// initNext initialises from the front and releaseServices lets go from the back.
void Device::addService(std::unique_ptr<Service> service, bool first) {
    Service* s = service.release();
    s->setParent(this);
    connect(s, &Service::serviceConnected, this, &Device::onServiceConnected);
    connect(s, &Service::disconnected, this, &Device::onServiceDisconnected);
    services_.insert(first ? services_.begin() : services_.end(), s);
}

void Device::makeController() {
    if (controller_) {
        // The old controller's signals are cut off before it is replaced, so a late one cannot act
        // on the new link. deleteLater allows for one of its signals still being delivered.
        controller_->disconnect(this);
        controller_->deleteLater();
    }
    controller_ = stack_->createCentral(info_, this);
    connect(controller_, &ControllerPort::connected, this, &Device::onConnected);
    connect(controller_, &ControllerPort::disconnected, this, &Device::onDisconnected);
    connect(controller_, &ControllerPort::serviceDiscovered, this, &Device::onService);
    connect(controller_, &ControllerPort::discoveryFinished, this, &Device::onDiscoveryFinished);
    connect(controller_, &ControllerPort::error, this, &Device::onError);
}

ServicePort* Device::createServiceObject(const QBluetoothUuid& uuid) {
    return controller_ ? controller_->createServiceObject(uuid) : nullptr;
}

void Device::onConnected() {
    if (!controller_) {
        QOV_LOG(error) << "Device missing after connection for " << serial_.toStdString();
        emit connectFailed(id_, QLowEnergyController::ConnectionError);
        return;
    }
    // The link is up, so a later drop finds a count of 0 and is not retried.
    connectAttempts_ = 0;
    if (notifyDisconnect_) {
        notifyDisconnect_ = false;
        emit notifyDisconnectChanged(false);
    }
    emit connected(id_);
    controller_->discoverServices();
}

// Initialises only the first service not yet connected; its serviceConnected signal leads back
// here for the next one. With an empty list nothing happens.
void Device::initNext() {
    const auto next = std::find_if(services_.begin(), services_.end(),
                                   [](const Service* s) { return !s->connected(); });
    if (next != services_.end()) {
        (*next)->init();
    }
}

void Device::onDiscoveryFinished() {
    QOV_LOG(trace) << "Discovery finished with " << services_.size() << " services";
    initNext();
}

void Device::onServiceConnected(QBluetoothUuid uuid) {
    QOV_LOG(trace) << "Service connected " << uuidText(uuid);
    initNext();
    // With three services this holds only after the third has connected, and servicesReady is
    // called then.
    if (std::all_of(services_.begin(), services_.end(),
                    [](const Service* s) { return s->connected(); })) {
        servicesReady();
    }
}

void Device::releaseServices() {
    // The list is emptied before the wrappers are released, which also ends the stop loop in
    // disconnectFromDevice. They are deleted later because the call may come from a signal of one
    // of them.
    const std::vector<Service*> released = std::move(services_);
    services_.clear();
    for (auto it = released.rbegin(); it != released.rend(); ++it) {
        (*it)->disconnect(this);
        (*it)->deleteLater();
    }
}

void Device::onServiceDisconnected(QBluetoothUuid uuid) {
    QOV_LOG(trace) << "Service disconnected " << uuidText(uuid);
    // While another service is still connected the link stays open; the last one to go closes it.
    if (std::any_of(services_.begin(), services_.end(),
                    [](const Service* s) { return s->connected(); })) {
        return;
    }
    releaseServices();
    if (controller_) {
        controller_->disconnectFromDevice();
    }
}

// Disconnects this device unless it is the one to keep, so one signal can reach several devices
// and spare a single one.
void Device::onDisconnect(QString keep) {
    if (keep != id_) {
        disconnectFromDevice();
    }
}

// Controller and services are gone before disconnected is emitted, so slots find hasLink() false
// and may call connectToDevice.
void Device::onDisconnected() {
    disconnectGuard_->stop();
    if (controller_) {
        controller_->disconnect(this);
        controller_->deleteLater();
        controller_ = nullptr;
    }
    releaseServices();
    emit disconnected(id_);
    // Raised once and held until the next connection or an acknowledgement, so repeated failures
    // do not announce it again.
    if (!notifyDisconnect_) {
        notifyDisconnect_ = true;
        emit notifyDisconnectChanged(true);
    }
    // onError does the counting: counts 1, 2 and 3 each allow another attempt, and a fourth
    // failure in a row ends them. A count of 0 means that no attempt has failed, so nothing is
    // retried.
    if (connectAttempts_ >= 1 && connectAttempts_ <= maxRetries) {
        QOV_LOG(error) << "Trying to connect after immediate disconnect: " << serial_.toStdString();
        makeController();
        ControllerPort* c = controller_;
        // With the controller as context, the delayed call is dropped if that controller is
        // deleted first, so c cannot dangle.
        QTimer::singleShot(intervals_.retry, c, [c] { c->connectToDevice(); });
    }
}

void Device::onError(QLowEnergyController::Error error) {
    QOV_LOG(error) << "Controller error for " << id_.toStdString() << ": " << int(error);
    // Only an error while connecting counts as a failed attempt and emits connectFailed; errors on
    // an established link are just logged, apart from an invalid adapter.
    if (controller_ && controller_->state() == QLowEnergyController::ConnectingState) {
        ++connectAttempts_;
        emit connectFailed(id_, error);
        // Cleans up directly for an invalid adapter instead of waiting for the controller's
        // disconnected signal. The count was raised above, so this can start a retry.
        if (error == QLowEnergyController::InvalidBluetoothAdapterError) {
            onDisconnected();
        }
        return;
    }
    if (error == QLowEnergyController::InvalidBluetoothAdapterError) {
        onDisconnected();
    }
}

void Device::notifyDisconnectAcknowledged() {
    if (notifyDisconnect_) {
        notifyDisconnect_ = false;
        emit notifyDisconnectChanged(false);
    }
}

} // namespace qov::bluetooth

#include "moc_Device.cpp"
