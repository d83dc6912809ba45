#pragma once

#include <QBluetoothDeviceInfo>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

namespace qov::bluetooth {

/// What an announcement of a discovered device carries besides its advertisement.
struct AdvInfo {
    /// The device id: its address text.
    QString id;
    /// The serial taken from the advertised name.
    QString serial;

    bool operator==(const AdvInfo& o) const { return id == o.id && serial == o.serial; }
};

/// The supported devices of a finished scan, (device id, advertisement), in the agent's order.
using DiscoveredDevices = QVector<QPair<QString, QBluetoothDeviceInfo>>;

} // namespace qov::bluetooth

Q_DECLARE_METATYPE(qov::bluetooth::AdvInfo)
