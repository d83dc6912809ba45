#pragma once

#include "gui/bluetooth/services/Service.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace qov::bluetooth {

/// The Health Thermometer service as the scanner fills it: five bytes on Intermediate
/// Temperature, the temperature in bytes 1 (high) and 2, a level in byte 4.
class Temperature : public Service {
    Q_OBJECT

public:
    Temperature(ServicePort* service, QObject* parent);
    ~Temperature() override;

    static QBluetoothUuid uuid();
    static QBluetoothUuid temperatureUuid();
    /// (temperature, level) from a value of five bytes, or nothing.
    static std::optional<std::pair<std::int16_t, std::uint8_t>> accepted(const QByteArray& value);

    std::int16_t temp() const { return temp_; }
    std::uint8_t level() const { return level_; }

    bool start() override;
    bool stop() override;

signals:
    void data(std::int16_t temp, std::uint8_t level);

public slots:
    void onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) override;

private:
    std::int16_t temp_ = -1;
    std::uint8_t level_ = 0;
};

} // namespace qov::bluetooth
