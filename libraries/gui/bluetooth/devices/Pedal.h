#pragma once

#include "core/enums/types/PedalEnums.h"
#include "gui/bluetooth/devices/Device.h"
#include "gui/bluetooth/services/DisInfo.h"

#include <cstdint>
#include <optional>

namespace qov::bluetooth {

/// A Bluetooth foot pedal: reports itself once its services are ready and turns changes of
/// its switches into switch values. A pedal advertised without a name is called "FootPedal".
class Pedal : public Device {
    Q_OBJECT

public:
    Pedal(const QBluetoothDeviceInfo& info, QObject* parent, std::shared_ptr<Stack> stack = {},
          DeviceIntervals intervals = DeviceIntervals());
    ~Pedal() override;

    /// The switch a switch-state byte names; nothing for several switches or unknown bits.
    static std::optional<pedal::Switch> switchOf(std::uint8_t pressed);

    std::uint8_t pressed() const { return pressed_; }
    std::uint8_t battery() const { return battery_; }
    const DisInfo& disInfo() const { return disInfo_; }

    void servicesReady() override;

signals:
    void deviceReady(QString id, std::uint8_t pressed, std::uint8_t batteryLevel,
                     qov::bluetooth::DisInfo info, short rssi);
    void batteryLevel(QString id, std::uint8_t level);
    void pedalPressed(QString id, pedal::Switch p);

public slots:
    void onService(const QBluetoothUuid& uuid) override;
    void onPressed(std::uint8_t pressed);
    void onBattery(std::uint8_t level);

private:
    std::uint8_t pressed_ = 0;
    std::uint8_t battery_ = 0;
    DisInfo disInfo_;
};

} // namespace qov::bluetooth
