#pragma once

#include "gui/bluetooth/services/Service.h"

#include <cstdint>
#include <optional>

namespace qov::bluetooth {

/// The standard Battery service: the level in percent, read at start and notified.
class Battery : public Service {
    Q_OBJECT

public:
    Battery(ServicePort* service, QObject* parent);
    ~Battery() override;

    static QBluetoothUuid uuid();
    static QBluetoothUuid levelUuid();
    /// A level from a value: one byte of at most 100, or nothing.
    static std::optional<std::uint8_t> accepted(const QByteArray& value);

    std::uint8_t level() const { return level_; }

    bool start() override;
    bool stop() override;

signals:
    void data(std::uint8_t level);

public slots:
    void onCharChanged(const QBluetoothUuid& characteristic, const QByteArray& value) override;

private:
    std::uint8_t level_ = 0;
};

} // namespace qov::bluetooth
