// The stack over Qt Bluetooth.

#include "gui/bluetooth/stack/AgentPort.h"
#include "gui/bluetooth/stack/ControllerPort.h"
#include "gui/bluetooth/stack/ServicePort.h"
#include "gui/bluetooth/stack/Stack.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>

namespace qov::bluetooth {

namespace {

// Wraps one QLowEnergyService and replaces Qt's characteristic and descriptor objects by their
// UUIDs. Lookups go back to Qt at the time of the call, so no copy here can go stale when
// discovery fills the service in.
class QtService : public ServicePort {
public:
    QtService(QLowEnergyService* service, QObject* parent) : ServicePort(parent), s_(service) {
        s_->setParent(this);
        connect(s_, &QLowEnergyService::stateChanged, this, &ServicePort::stateChanged);
        // Qt hands over a characteristic or descriptor object where the port promises a UUID, so
        // these three signals go through a lambda; the state and the error have matching arguments
        // and are forwarded signal to signal.
        connect(s_, &QLowEnergyService::characteristicChanged, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                    emit characteristicChanged(c.uuid(), value);
                });
        connect(s_, &QLowEnergyService::characteristicWritten, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                    emit characteristicWritten(c.uuid(), value);
                });
        connect(s_, &QLowEnergyService::descriptorWritten, this,
                [this](const QLowEnergyDescriptor& d, const QByteArray& value) {
                    emit descriptorWritten(d.uuid(), value);
                });
        connect(s_, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error), this,
                &ServicePort::error);
    }

    QBluetoothUuid serviceUuid() const override { return s_->serviceUuid(); }
    QString serviceName() const override { return s_->serviceName(); }
    QLowEnergyService::ServiceState state() const override { return s_->state(); }
    void discoverDetails() override { s_->discoverDetails(); }

    QList<QBluetoothUuid> characteristics() const override {
        QList<QBluetoothUuid> out;
        for (const QLowEnergyCharacteristic& c : s_->characteristics()) {
            out.append(c.uuid());
        }
        return out;
    }
    bool hasCharacteristic(const QBluetoothUuid& c) const override {
        return s_->characteristic(c).isValid();
    }
    QByteArray characteristicValue(const QBluetoothUuid& c) const override {
        // An unknown characteristic gives an empty array, the same as a known one without a value;
        // `hasCharacteristic` tells them apart.
        return s_->characteristic(c).value();
    }
    bool hasDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d) const override {
        // An unknown characteristic yields an invalid object whose descriptors are invalid too, so
        // one test covers both gaps.
        return s_->characteristic(c).descriptor(d).isValid();
    }
    void writeCharacteristic(const QBluetoothUuid& c, const QByteArray& value,
                             QLowEnergyService::WriteMode mode) override {
        const QLowEnergyCharacteristic characteristic = s_->characteristic(c);
        // An unknown UUID drops the write without a signal, so a caller waiting for
        // `characteristicWritten` has to ask `hasCharacteristic` first.
        if (characteristic.isValid()) {
            s_->writeCharacteristic(characteristic, value, mode);
        }
    }
    void writeDescriptor(const QBluetoothUuid& c, const QBluetoothUuid& d,
                         const QByteArray& value) override {
        const QLowEnergyDescriptor descriptor = s_->characteristic(c).descriptor(d);
        if (descriptor.isValid()) {
            s_->writeDescriptor(descriptor, value);
        }
    }

private:
    QLowEnergyService* s_;
};

// Wraps one QLowEnergyController in the central role and adds `connecting_`, which covers the gap
// between a connect request and Qt's first state change. The flag is raised in `connectToDevice`
// and dropped by whatever comes first: a state other than unconnected, an error or a disconnect.
class QtController : public ControllerPort {
public:
    QtController(const QBluetoothDeviceInfo& info, QObject* parent)
        : ControllerPort(parent), c_(QLowEnergyController::createCentral(info, this)) {
        connect(c_, &QLowEnergyController::connected, this, &ControllerPort::connected);
        connect(c_, &QLowEnergyController::disconnected, this, [this] {
            connecting_ = false;
            emit disconnected();
        });
        connect(c_, &QLowEnergyController::serviceDiscovered, this,
                &ControllerPort::serviceDiscovered);
        connect(c_, &QLowEnergyController::discoveryFinished, this,
                &ControllerPort::discoveryFinished);
        connect(c_, QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error), this,
                [this](QLowEnergyController::Error e) {
                    // Emitted ahead of the reset: when a connect fails at once, a directly
                    // connected slot still reads ConnectingState from `state()` while it handles
                    // the error.
                    emit error(e);
                    connecting_ = false;
                });
        connect(c_, &QLowEnergyController::stateChanged, this,
                [this](QLowEnergyController::ControllerState s) {
                    if (s != QLowEnergyController::UnconnectedState) {
                        connecting_ = false;
                    }
                });
    }

    QLowEnergyController::ControllerState state() const override {
        // Without an adapter Qt fails a connect without leaving the unconnected state: the
        // request counts as connecting until its error has been reported.
        return connecting_ ? QLowEnergyController::ConnectingState : c_->state();
    }
    void connectToDevice() override {
        // Raised before the call, because Qt may fail the connect inside it; raised afterwards,
        // the flag would outlive the error that should clear it.
        connecting_ = true;
        c_->connectToDevice();
    }
    void disconnectFromDevice() override {
        // An abandoned request must not keep `state()` at ConnectingState when Qt has no link to
        // close and so signals nothing.
        connecting_ = false;
        c_->disconnectFromDevice();
    }
    void discoverServices() override { c_->discoverServices(); }
    ServicePort* createServiceObject(const QBluetoothUuid& uuid, QObject* parent) override {
        // Created without a parent, the Qt service belongs to the caller until QtService adopts it
        // as a child; a null from Qt is passed on, since QtService dereferences its argument.
        QLowEnergyService* service = c_->createServiceObject(uuid);
        return service ? new QtService(service, parent) : nullptr;
    }

private:
    QLowEnergyController* c_;
    bool connecting_ = false;
};

// Forwards to a discovery agent it owns as a child; the signals match the port's one to one, so no
// translation is needed.
class QtAgent : public AgentPort {
public:
    explicit QtAgent(QObject* parent)
        : AgentPort(parent), a_(new QBluetoothDeviceDiscoveryAgent(this)) {
        connect(a_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &AgentPort::deviceDiscovered);
        connect(a_, &QBluetoothDeviceDiscoveryAgent::finished, this, &AgentPort::finished);
        connect(a_,
                QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(
                    &QBluetoothDeviceDiscoveryAgent::error),
                this, &AgentPort::error);
    }

    void start(QBluetoothDeviceDiscoveryAgent::DiscoveryMethods methods) override {
        a_->start(methods);
    }
    void stop() override { a_->stop(); }
    bool isActive() const override { return a_->isActive(); }
    void setLowEnergyDiscoveryTimeout(int ms) override { a_->setLowEnergyDiscoveryTimeout(ms); }
    QList<QBluetoothDeviceInfo> discoveredDevices() const override {
        return a_->discoveredDevices();
    }

private:
    QBluetoothDeviceDiscoveryAgent* a_;
};

class QtStack : public Stack {
public:
    // The parent owns the result; with a null parent the caller has to delete it.
    ControllerPort* createCentral(const QBluetoothDeviceInfo& info, QObject* parent) override {
        return new QtController(info, parent);
    }
    AgentPort* createAgent(QObject* parent) override { return new QtAgent(parent); }
};

} // namespace

std::shared_ptr<Stack> qtStack() {
    // Built at the first call and held by this static reference, so it stays when users release
    // their copies; it has no members, so sharing carries no state between them.
    static const std::shared_ptr<Stack> stack = std::make_shared<QtStack>();
    return stack;
}

} // namespace qov::bluetooth
