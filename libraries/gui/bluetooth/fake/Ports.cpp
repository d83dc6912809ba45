/*
 * Plays the controller and the GATT services against a scripted peripheral. Replies such as
 * connected or characteristicWritten are posted through zero-delay timers, so they reach the
 * caller only from the event loop. The working order is connect, discover services, create a
 * service object, discover its details, then subscribe and write. Requests are recorded in the
 * shared peripheral, which keeps pointers back to the link and its services to deliver
 * notifications.
 */
#include "gui/bluetooth/fake/Ports.h"

#include "gui/bluetooth/services/DataExchange.h"

#include <QTimer>

namespace qov::bluetooth::fake {

namespace {

const QBluetoothUuid clientConfiguration(QBluetoothUuid::ClientCharacteristicConfiguration);

} // namespace

Controller::Controller(Peripheral* peripheral, QObject* parent)
    : ControllerPort(parent), peripheral_(peripheral) {}

Controller::~Controller() = default;

template <class F>
void Controller::later(F f) {
    // Passing this as the context cancels the call if the controller is destroyed first, so
    // lambdas may capture this.
    QTimer::singleShot(0, this, std::move(f));
}

void Controller::connectToDevice() {
    state_ = QLowEnergyController::ConnectingState;
    if (peripheral_) {
        ++peripheral_->connectRequests;
    }
    later([this] {
        // A disconnect request made in the meantime has changed the state, and this connect is
        // then abandoned.
        if (state_ != QLowEnergyController::ConnectingState) {
            return;
        }
        if (!peripheral_ || !peripheral_->connectErrors.empty()) {
            // Without a peripheral this error is reported on every attempt. A scripted error is
            // used up by one attempt: with two queued, the third connect succeeds.
            QLowEnergyController::Error e = QLowEnergyController::UnknownRemoteDeviceError;
            if (peripheral_) {
                e = peripheral_->connectErrors.front();
                peripheral_->connectErrors.pop_front();
            }
            emit error(e);
            // The state stays Connecting during the error signal and falls to Unconnected one
            // event later, so listeners see the error before the disconnection.
            later([this] {
                state_ = QLowEnergyController::UnconnectedState;
                emit disconnected();
            });
            return;
        }
        // A peripheral has one link at a time: the previous controller is disconnected and its
        // services become invalid.
        if (peripheral_->link_ && peripheral_->link_ != this) {
            peripheral_->link_->linkDown();
        }
        peripheral_->link_ = this;
        // Subscriptions do not outlive a link; the client has to write the descriptors again after
        // reconnecting.
        peripheral_->subscribed_.clear();
        state_ = QLowEnergyController::ConnectedState;
        emit connected();
    });
}

void Controller::disconnectFromDevice() {
    if (peripheral_) {
        ++peripheral_->disconnectRequests;
        if (!peripheral_->answersDisconnect) {
            return;
        }
    }
    if (state_ == QLowEnergyController::UnconnectedState) {
        return;
    }
    state_ = QLowEnergyController::ClosingState;
    later([this] { linkDown(); });
}

void Controller::linkDown() {
    if (state_ == QLowEnergyController::UnconnectedState) {
        return;
    }
    // Set before the services are invalidated, so slots on their stateChanged already find the
    // controller unconnected, and a nested linkDown returns at the check above.
    state_ = QLowEnergyController::UnconnectedState;
    if (peripheral_) {
        if (peripheral_->link_ == this) {
            peripheral_->link_ = nullptr;
        }
        const auto ports = peripheral_->ports_;
        for (const QPointer<Service>& port : ports) {
            if (port) {
                port->invalidate();
            }
        }
        peripheral_->ports_.clear();
    }
    emit disconnected();
}

void Controller::discoverServices() {
    if (state_ != QLowEnergyController::ConnectedState) {
        return;
    }
    state_ = QLowEnergyController::DiscoveringState;
    later([this] {
        if (state_ != QLowEnergyController::DiscoveringState || !peripheral_) {
            return;
        }
        for (const ServiceScript& s : peripheral_->services) {
            emit serviceDiscovered(s.uuid);
            // A slot on serviceDiscovered may disconnect; the remaining services and
            // discoveryFinished are then skipped.
            if (state_ != QLowEnergyController::DiscoveringState) {
                return;
            }
        }
        state_ = QLowEnergyController::DiscoveredState;
        emit discoveryFinished();
    });
}

// Returns null when unconnected or when the UUID is not scripted. The new port copies the script,
// so later changes to the peripheral's services do not reach it.
ServicePort* Controller::createServiceObject(const QBluetoothUuid& uuid, QObject* parent) {
    if (!peripheral_ || state_ == QLowEnergyController::UnconnectedState) {
        return nullptr;
    }
    for (const ServiceScript& s : peripheral_->services) {
        if (s.uuid == uuid) {
            auto* port = new Service(peripheral_, s, parent);
            peripheral_->ports_.append(port);
            return port;
        }
    }
    return nullptr;
}

Service::Service(Peripheral* peripheral, const ServiceScript& script, QObject* parent)
    : ServicePort(parent), peripheral_(peripheral), script_(script) {}

Service::~Service() = default;

template <class F>
void Service::later(F f) {
    QTimer::singleShot(0, this, std::move(f));
}

void Service::discoverDetails() {
    if (state_ != QLowEnergyService::DiscoveryRequired) {
        return;
    }
    state_ = QLowEnergyService::DiscoveringServices;
    emit stateChanged(state_);
    if (!script_.holdDiscovery) {
        later([this] { finishDiscovery(); });
    }
}

void Service::finishDiscovery() {
    // Covers a posted finish that arrives after the link dropped, when the service is already
    // invalid.
    if (state_ != QLowEnergyService::DiscoveringServices) {
        return;
    }
    state_ = QLowEnergyService::ServiceDiscovered;
    emit stateChanged(state_);
}

void Service::invalidate() {
    if (state_ != QLowEnergyService::InvalidService) {
        state_ = QLowEnergyService::InvalidService;
        emit stateChanged(state_);
    }
}

QList<QBluetoothUuid> Service::characteristics() const {
    QList<QBluetoothUuid> out;
    if (state_ == QLowEnergyService::ServiceDiscovered) {
        for (const Characteristic& c : script_.characteristics) {
            out.append(c.uuid);
        }
    }
    return out;
}

// The gate for reads, writes and notifications: before detail discovery ends and after
// invalidation it finds nothing, so its callers do nothing or return empty values.
const Characteristic* Service::find(const QBluetoothUuid& c) const {
    if (state_ != QLowEnergyService::ServiceDiscovered) {
        return nullptr;
    }
    for (const Characteristic& ch : script_.characteristics) {
        if (ch.uuid == c) {
            return &ch;
        }
    }
    return nullptr;
}

bool Service::hasCharacteristic(const QBluetoothUuid& c) const {
    return find(c) != nullptr;
}

QByteArray Service::characteristicValue(const QBluetoothUuid& c) const {
    const Characteristic* ch = find(c);
    return ch ? ch->value : QByteArray();
}

bool Service::hasDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d) const {
    const Characteristic* ch = find(c);
    return ch && ch->notifiable && d == clientConfiguration;
}

void Service::writeCharacteristic(const QBluetoothUuid& c, const QByteArray& value,
                                  QLowEnergyService::WriteMode mode) {
    if (!find(c) || !peripheral_) {
        return;
    }
    peripheral_->writes.push_back({script_.uuid, c, value, mode});
    emit peripheral_->written(c, value);
    if (mode == QLowEnergyService::WriteWithResponse) {
        later([this, c, value] { emit characteristicWritten(c, value); });
    }
    // Applies in either write mode. The acknowledgement passes through Peripheral::notify, so it
    // is lost unless the application has subscribed to the acknowledgement characteristic.
    if (c == DataExchange::txUuid() && peripheral_->autoAck) {
        later([this] {
            if (peripheral_) {
                peripheral_->acknowledge();
            }
        });
    }
}

void Service::writeDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d,
                              const QByteArray& value) {
    if (!hasDescriptor(c, d) || !peripheral_) {
        return;
    }
    peripheral_->descriptorWrites.push_back({script_.uuid, c, d, value});
    // The value is little-endian: 01 00 switches notifications on and 00 00 off. Others, such as
    // 02 00 for indications, are recorded but leave the subscription unchanged.
    if (value == QByteArray::fromHex("0100")) {
        peripheral_->subscribed_.insert(c);
    } else if (value == QByteArray::fromHex("0000")) {
        peripheral_->subscribed_.erase(c);
    }
    if (peripheral_->confirmDescriptorWrites) {
        later([this, d, value] { emit descriptorWritten(d, value); });
    }
}

bool Service::notify(const QBluetoothUuid& c, const QByteArray& value) {
    if (!find(c)) {
        return false;
    }
    // Stored before the signal, so characteristicValue already returns the new value when slots
    // run.
    for (Characteristic& ch : script_.characteristics) {
        if (ch.uuid == c) {
            ch.value = value;
        }
    }
    emit characteristicChanged(c, value);
    return true;
}

} // namespace qov::bluetooth::fake

#include "moc_Ports.cpp"
