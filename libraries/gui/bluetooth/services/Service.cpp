/*
 * Keeps the life of one GATT service in step with the events of its port. `init` asks for the
 * details, the port answers through `onStateChanged`, and the discovered state sets `connected_`
 * and emits `serviceConnected`; from then on `subscribeTo` can write the client configuration
 * descriptor. The value written comes back to `onDescWritten`, where 0000 ends the connection.
 * `init` and the two subscription calls return before the peripheral has answered, so their
 * results speak of the request and the signals speak of the outcome.
 */
#include "gui/bluetooth/services/Service.h"

#include "core/log/Log.h"
#include "gui/bluetooth/stack/MetaTypes.h"
#include "gui/bluetooth/stack/ServicePort.h"

namespace qov::bluetooth {

namespace {

const QBluetoothUuid clientConfiguration(QBluetoothUuid::ClientCharacteristicConfiguration);

} // namespace

std::string uuidText(const QBluetoothUuid& uuid) {
    return uuid.toByteArray().toStdString();
}

Service::Service(ServicePort* service, QObject* parent) : QObject(parent), service_(service) {
    // A queued delivery looks its argument types up among the registered ones, so registration
    // comes before the connects.
    registerBluetoothTypes();
    if (!service_) {
        return;
    }
    service_->setParent(this);
    // Virtual slots are resolved at the call, so a subclass gets the events by overriding and
    // connects nothing itself. An `onStateChanged` override that does not call this class's
    // version takes over the upkeep of `connected_`.
    connect(service_, &ServicePort::stateChanged, this, &Service::onStateChanged);
    connect(service_, &ServicePort::characteristicChanged, this, &Service::onCharChanged);
    connect(service_, &ServicePort::characteristicWritten, this, &Service::onCharWritten);
    connect(service_, &ServicePort::descriptorWritten, this, &Service::onDescWritten);
    connect(service_, &ServicePort::error, this, &Service::onError);
    QOV_LOG(trace) << "Service " << service_->serviceName().toStdString() << " starting with state "
                   << int(service_->state());
}

Service::~Service() {
    // The port is a child as well; deleting it here takes it off the child list, so QObject does
    // not delete it again.
    delete service_;
}

QBluetoothUuid Service::serviceUuid() const {
    return service_ ? service_->serviceUuid() : QBluetoothUuid();
}

bool Service::init() {
    if (!service_) {
        QOV_LOG(error) << "Attempt to initialize null service";
        return false;
    }
    service_->discoverDetails();
    return true;
}

bool Service::isDiscovering() const {
    return service_ && service_->state() == QLowEnergyService::DiscoveringServices;
}

// True does not promise notifications: a missing characteristic or descriptor is logged and still
// gives true, while `unsubscribe` gives false for the same gap.
bool Service::subscribeTo(const QBluetoothUuid& characteristic, std::uint8_t* initialValue) {
    const auto state = service_ ? service_->state() : QLowEnergyService::InvalidService;
    if (state != QLowEnergyService::ServiceDiscovered) {
        QOV_LOG(error) << "Attempt to subscribe to " << uuidText(characteristic)
                       << " when service state is " << int(state);
        return false;
    }
    if (!service_->hasCharacteristic(characteristic)) {
        QOV_LOG(error) << "Could not find characteristic for " << uuidText(characteristic)
                       << " to subscribe";
        return true;
    }
    // Read ahead of the descriptor check, so `initialValue` is filled even when the descriptor is
    // missing; a cached 57 00 yields 0x57, an empty value leaves the caller's byte alone.
    const QByteArray cached = service_->characteristicValue(characteristic);
    if (initialValue && !cached.isEmpty()) {
        *initialValue = static_cast<std::uint8_t>(cached.at(0));
    }
    if (!service_->hasDescriptor(characteristic, clientConfiguration)) {
        QOV_LOG(error) << "Could not find descriptor for " << uuidText(characteristic)
                       << " to subscribe";
        return true;
    }
    // The descriptor is a little-endian 16-bit field: 01 00 is 0x0001, the notification bit.
    service_->writeDescriptor(characteristic, clientConfiguration, QByteArray::fromHex("0100"));
    return true;
}

bool Service::unsubscribe(const QBluetoothUuid& characteristic) {
    const auto state = service_ ? service_->state() : QLowEnergyService::InvalidService;
    if (state != QLowEnergyService::ServiceDiscovered) {
        QOV_LOG(warn) << "Attempt to unsubscribe from " << uuidText(characteristic)
                      << " when service state is " << int(state);
        return true;
    }
    if (!service_->hasCharacteristic(characteristic)) {
        QOV_LOG(error) << "Could not find characteristic for " << uuidText(characteristic)
                       << " to unsubscribe";
        return false;
    }
    if (!service_->hasDescriptor(characteristic, clientConfiguration)) {
        QOV_LOG(error) << "Could not find descriptor for " << uuidText(characteristic)
                       << " to unsubscribe";
        return false;
    }
    service_->writeDescriptor(characteristic, clientConfiguration, QByteArray::fromHex("0000"));
    return true;
}

bool Service::stop() {
    connected_ = false;
    emit disconnected(serviceUuid());
    return true;
}

bool Service::start() {
    return true;
}

void Service::onStateChanged(QLowEnergyService::ServiceState state) {
    QOV_LOG(trace) << "Service " << (service_ ? service_->serviceName().toStdString() : "")
                   << " state changed to " << int(state);
    if (state == QLowEnergyService::InvalidService) {
        connected_ = false;
    } else if (state == QLowEnergyService::ServiceDiscovered) {
        connected_ = true;
        emit serviceConnected(serviceUuid());
    }
}

void Service::onCharChanged(const QBluetoothUuid&, const QByteArray&) {}

void Service::onCharWritten(const QBluetoothUuid&, const QByteArray&) {}

void Service::onDescWritten(const QBluetoothUuid& descriptor, const QByteArray& value) {
    // The event names the descriptor but not its characteristic, so a zero written for one
    // characteristic ends the whole service. An 01 00 changes nothing, since discovery has already
    // set `connected_`.
    if (descriptor == clientConfiguration && value == QByteArray::fromHex("0000")) {
        connected_ = false;
        emit disconnected(serviceUuid());
    }
}

void Service::onError(QLowEnergyService::ServiceError error) {
    QOV_LOG(error) << "service Error: " << int(error);
    if (error == QLowEnergyService::DescriptorWriteError) {
        connected_ = false;
    }
}

} // namespace qov::bluetooth

#include "moc_Service.cpp"
