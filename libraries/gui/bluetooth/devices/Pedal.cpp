/*
 * Connects a foot pedal's services to the signals the application sees. As services are
 * discovered, onService() wraps those it knows and hands them to the base class. Once they are all
 * connected, servicesReady() starts them, reads their current values and announces the pedal with
 * them. From then on onPressed() and onBattery() compare incoming values with the stored ones and
 * report changes.
 */
#include "gui/bluetooth/devices/Pedal.h"

#include "gui/bluetooth/devices/AirTurnPedal.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DeviceInformation.h"

#include <QCoreApplication>

namespace qov::bluetooth {

Pedal::Pedal(const QBluetoothDeviceInfo& info, QObject* parent, std::shared_ptr<Stack> stack,
             DeviceIntervals intervals)
    : Device(info, parent, std::move(stack), intervals) {
    if (name().isEmpty()) {
        setName(QCoreApplication::translate("FootPedalConnect", "FootPedal"));
    }
}

Pedal::~Pedal() = default;

std::optional<pedal::Switch> Pedal::switchOf(std::uint8_t pressed) {
    switch (pressed) {
    case 0x00:
        return pedal::Switch::noSwitch;
    case 0x01:
        return pedal::Switch::leftSwitch;
    case 0x02:
        return pedal::Switch::leftSwitchOnK6;
    case 0x04:
        return pedal::Switch::rightSwitch;
    case 0x08:
        return pedal::Switch::rightSwitchOnK6;
    // The values are single bits, so two switches held together, such as 0x01 and 0x04 giving
    // 0x05, match no case.
    default:
        return std::nullopt;
    }
}

void Pedal::onService(const QBluetoothUuid& uuid) {
    if (uuid == DeviceInformation::uuid()) {
        addService(std::make_unique<DeviceInformation>(createServiceObject(uuid), this));
    } else if (uuid == Battery::uuid()) {
        auto battery = std::make_unique<Battery>(createServiceObject(uuid), this);
        // Connected before addService(), since the move hands over ownership and leaves the local
        // pointer null.
        connect(battery.get(), &Battery::data, this, &Pedal::onBattery);
        addService(std::move(battery));
    } else if (uuid == AirTurnPedal::uuid()) {
        auto pedal = std::make_unique<AirTurnPedal>(createServiceObject(uuid), this);
        connect(pedal.get(), &AirTurnPedal::pedalPressed, this, &Pedal::onPressed);
        addService(std::move(pedal));
    }
}

// Values read here become the baseline for onPressed() and onBattery(), so a later notification
// with the same value is not reported again. A service the pedal lacks leaves its member as it
// was, which is zero or empty at first.
void Pedal::servicesReady() {
    for (Service* s : services()) {
        s->start();
        if (const auto* battery = qobject_cast<Battery*>(s)) {
            battery_ = battery->level();
        } else if (const auto* pedal = qobject_cast<AirTurnPedal*>(s)) {
            pressed_ = pedal->pressed();
        } else if (const auto* dis = qobject_cast<DeviceInformation*>(s)) {
            disInfo_ = dis->info();
        }
    }
    emit deviceReady(id(), pressed_, battery_, disInfo_, rssi());
}

void Pedal::onPressed(std::uint8_t value) {
    if (value == pressed_) {
        return;
    }
    // Stored even when the byte names no single switch. The sequence 0x01, 0x05, 0x01 thus reports
    // left, nothing, then left again, because the last byte differs from the stored 0x05.
    pressed_ = value;
    if (const auto p = switchOf(value)) {
        emit pedalPressed(id(), *p);
    }
}

void Pedal::onBattery(std::uint8_t level) {
    if (level == battery_) {
        return;
    }
    battery_ = level;
    emit batteryLevel(id(), level);
}

} // namespace qov::bluetooth

#include "moc_Pedal.cpp"
