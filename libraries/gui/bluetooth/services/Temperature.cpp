/*
 * Turns five-byte notifications into a signed temperature and a level. `start` takes over the
 * cached value first, without a signal, and then subscribes; later notifications pass the same
 * `accepted` check in `onCharChanged`, which stores and emits them.
 */
#include "gui/bluetooth/services/Temperature.h"

#include "gui/bluetooth/stack/ServicePort.h"

#include <tuple>

namespace qov::bluetooth {

Temperature::Temperature(ServicePort* service, QObject* parent) : Service(service, parent) {}

Temperature::~Temperature() = default;

QBluetoothUuid Temperature::uuid() {
    return QBluetoothUuid(QBluetoothUuid::HealthThermometer);
}

QBluetoothUuid Temperature::temperatureUuid() {
    return QBluetoothUuid(QBluetoothUuid::IntermediateTemperature);
}

std::optional<std::pair<std::int16_t, std::uint8_t>>
Temperature::accepted(const QByteArray& value) {
    if (value.size() != 5) {
        return std::nullopt;
    }
    // The casts to unsigned keep a byte above 7F from sign-extending into the high half: FF 38
    // becomes 0xFF38, read as -200.
    const auto raw = std::uint16_t((std::uint8_t(value.at(1)) << 8) | std::uint8_t(value.at(2)));
    return std::make_pair(std::int16_t(raw), std::uint8_t(value.at(4)));
}

bool Temperature::start() {
    if (service_) {
        if (const auto v = accepted(service_->characteristicValue(temperatureUuid()))) {
            std::tie(temp_, level_) = *v;
        }
    }
    return subscribeTo(temperatureUuid());
}

bool Temperature::stop() {
    // `disconnected` comes from the base's `onDescWritten` once the zero value is written, not
    // from here.
    return unsubscribe(temperatureUuid());
}

void Temperature::onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (characteristic != temperatureUuid()) {
        return;
    }
    if (const auto v = accepted(value)) {
        std::tie(temp_, level_) = *v;
        emit data(temp_, level_);
    }
}

} // namespace qov::bluetooth

#include "moc_Temperature.cpp"
