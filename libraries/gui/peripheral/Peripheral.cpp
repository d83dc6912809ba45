/*
 * Keeps discovered devices in a vector whose positions serve as the public handle: the choice in
 * current_, the connect call and the list of names all count by it. append() adds a device at the
 * end and may connect it at once, while the end of a scan prunes the vector and moves the chosen
 * position along with its device. This base sets only the connecting and notConnected states;
 * reaching connected is left to a subclass through setConnection().
 */
#include "gui/peripheral/Peripheral.h"

#include "core/log/Log.h"
#include "gui/bluetooth/stack/MetaTypes.h"

#include <QSet>

namespace qov::peripheral {

Peripheral::Peripheral(const PropertyQt<bool>& autoConnect, const QString& knownId, QObject* parent)
    : QObject(parent), autoConnect_(autoConnect.get()), knownId_(knownId) {
    bluetooth::registerBluetoothTypes();
    autoConnect.connect(this, "setAutoConnect", {"bool"});
}

Peripheral::~Peripheral() = default;

QStringList Peripheral::list() const {
    QStringList names;
    for (const auto& device : devices_) {
        names << device->name();
    }
    return names;
}

void Peripheral::setAutoConnect(bool connect) {
    autoConnect_ = connect;
    emit countChanged(count());
}

void Peripheral::connectToDevice(int index) {
    current_ = index;
    // The index is stored before this check, so one out of range still replaces the choice, but no
    // device is connected and no signal goes out.
    if (index < 0 || index >= count()) {
        return;
    }
    bluetooth::Device& device = *devices_[static_cast<std::size_t>(index)];
    device.connectToDevice();
    emit currentChanged(index);
    setConnection(connecting);
    emit addKnown(device.id());
}

void Peripheral::disconnectFromDevice() {
    if (current_ >= 0 && current_ < count()) {
        bluetooth::Device& device = *devices_[static_cast<std::size_t>(current_)];
        device.disconnectFromDevice();
        emit removeKnown(device.id());
    }
    current_ = -1;
    emit currentChanged(-1);
    setConnection(notConnected);
}

void Peripheral::setConnection(int connection) {
    if (connection != connection_) {
        connection_ = connection;
        emit connectionChanged(connection);
    }
}

void Peripheral::append(std::shared_ptr<bluetooth::Device> device) {
    const QString id = device->id();
    devices_.push_back(std::move(device));
    emit countChanged(count());
    emit listChanged(list());
    // Runs after the device is stored and announced, because connectToDevice() checks the index
    // against count().
    if (autoConnect_ && id == knownId_) {
        connectToDevice(count() - 1);
    }
}

void Peripheral::onDiscoveryComplete(bluetooth::DiscoveredDevices devices) {
    // A radio that changes its address would otherwise add a device per address for ever.
    QSet<QString> seen;
    for (const auto& device : devices) {
        seen.insert(device.first);
    }
    std::vector<std::shared_ptr<bluetooth::Device>> kept;
    // Counts down once for each device dropped from before the chosen one. With four devices and
    // current_ 2, dropping device 0 gives 1. The loop compares against the untouched current_,
    // since its indexes refer to the old vector.
    int current = current_;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const int index = static_cast<int>(i);
        bluetooth::Device& device = *devices_[i];
        if (seen.contains(device.id()) || device.hasLink() || index == current_) {
            kept.push_back(devices_[i]);
        } else if (index < current_) {
            --current;
        }
    }
    const std::size_t forgotten = devices_.size() - kept.size();
    if (forgotten == 0) {
        return;
    }
    QOV_LOG(warn) << "Forgetting devices not seen in the last Bluetooth scan: " << forgotten;
    devices_ = std::move(kept);
    emit countChanged(count());
    emit listChanged(list());
    if (current != current_) {
        current_ = current;
        emit currentChanged(current);
    }
}

bluetooth::Device* Peripheral::find(const QString& id) const {
    for (const auto& device : devices_) {
        if (device->id() == id) {
            return device.get();
        }
    }
    return nullptr;
}

} // namespace qov::peripheral

#include "moc_Peripheral.cpp"
