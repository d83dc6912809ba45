/*
 * Declares the pedal's service wrapper, which holds the last switch and mode bytes and signals
 * each notification, including one that repeats the same value.
 */
#pragma once

#include "gui/bluetooth/services/Service.h"

#include <cstdint>

namespace qov::bluetooth {

/// The foot pedal's vendor service: the switches held down and the pedal's mode, notified.
class AirTurnPedal : public Service {
    Q_OBJECT

public:
    AirTurnPedal(ServicePort* service, QObject* parent);
    ~AirTurnPedal() override;

    static QBluetoothUuid uuid();
    static QBluetoothUuid switchUuid();
    static QBluetoothUuid modeUuid();

    std::uint8_t pressed() const { return pressed_; }
    std::uint8_t mode() const { return mode_; }

    bool start() override;
    bool stop() override;

signals:
    void pedalPressed(std::uint8_t pressed);
    void pedalMode(std::uint8_t mode);

public slots:
    void onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) override;

private:
    // Both members start at 0 and keep their last value after stop(), so a reading may predate the
    // current subscription.
    std::uint8_t pressed_ = 0;
    std::uint8_t mode_ = 0;
};

} // namespace qov::bluetooth
