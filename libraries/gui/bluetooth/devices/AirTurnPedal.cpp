/*
 * Subscribes to a foot pedal's switch and mode characteristics and turns their notifications into
 * signals. onCharChanged stores the first byte of each value before emitting it, so pressed() and
 * mode() agree with the signal inside a slot.
 */
#include "gui/bluetooth/devices/AirTurnPedal.h"

namespace qov::bluetooth {

AirTurnPedal::AirTurnPedal(ServicePort* service, QObject* parent) : Service(service, parent) {}

AirTurnPedal::~AirTurnPedal() = default;

QBluetoothUuid AirTurnPedal::uuid() {
    static const QBluetoothUuid id(QStringLiteral("7bdb8dc0-6c95-11e3-981f-0800200c9a66"));
    return id;
}

QBluetoothUuid AirTurnPedal::switchUuid() {
    static const QBluetoothUuid id(QStringLiteral("362f71a0-6c96-11e3-981f-0800200c9a66"));
    return id;
}

QBluetoothUuid AirTurnPedal::modeUuid() {
    static const QBluetoothUuid id(QStringLiteral("85da4f4b-a2ca-4c7c-8c7d-fcd9e2daad56"));
    return id;
}

bool AirTurnPedal::start() {
    // The mode subscription is attempted only if the switch subscription succeeds, and both must
    // succeed for true.
    return subscribeTo(switchUuid(), &pressed_) && subscribeTo(modeUuid(), &mode_);
}

bool AirTurnPedal::stop() {
    return unsubscribe(switchUuid()) && unsubscribe(modeUuid());
}

void AirTurnPedal::onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) {
    // An empty value has no first byte, and at(0) would be out of range.
    if (value.isEmpty()) {
        return;
    }
    if (characteristic == switchUuid()) {
        // The cast keeps the byte unsigned: 0x81 is stored as 129 even where char is signed.
        pressed_ = std::uint8_t(value.at(0));
        emit pedalPressed(pressed_);
    } else if (characteristic == modeUuid()) {
        mode_ = std::uint8_t(value.at(0));
        emit pedalMode(mode_);
    }
}

} // namespace qov::bluetooth

#include "moc_AirTurnPedal.cpp"
