/*
 * Holds the last valid battery percentage, seeded from the stored value in start() and refreshed
 * by notifications; both pass through accepted(), so a malformed value leaves the old level in
 * place.
 */
#include "gui/bluetooth/services/Battery.h"

#include "gui/bluetooth/stack/ServicePort.h"

namespace qov::bluetooth {

Battery::Battery(ServicePort* service, QObject* parent) : Service(service, parent) {}

Battery::~Battery() = default;

QBluetoothUuid Battery::uuid() {
    return QBluetoothUuid(QBluetoothUuid::BatteryService);
}

QBluetoothUuid Battery::levelUuid() {
    return QBluetoothUuid(QBluetoothUuid::BatteryLevel);
}

std::optional<std::uint8_t> Battery::accepted(const QByteArray& value) {
    // The cast makes 0xFF count as 255 and be refused; as a signed char it would be -1 and pass.
    if (value.size() != 1 || std::uint8_t(value.at(0)) > 100) {
        return std::nullopt;
    }
    return std::uint8_t(value.at(0));
}

bool Battery::start() {
    if (service_) {
        if (const auto level = accepted(service_->characteristicValue(levelUuid()))) {
            // No data() is emitted for this first value; read it through level().
            level_ = *level;
        }
    }
    return subscribeTo(levelUuid());
}

bool Battery::stop() {
    return unsubscribe(levelUuid());
}

void Battery::onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (characteristic != levelUuid()) {
        return;
    }
    if (const auto level = accepted(value)) {
        level_ = *level;
        emit data(level_);
    }
}

} // namespace qov::bluetooth

#include "moc_Battery.cpp"
