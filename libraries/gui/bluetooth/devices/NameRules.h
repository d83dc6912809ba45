#pragma once

// What a device is, and its serial and display name, from its advertised name.

#include <QBluetoothDeviceInfo>
#include <QString>

namespace qov::bluetooth {

bool nameStartsWith(const QBluetoothDeviceInfo& info, const QString& prefix);
bool isProbe(const QBluetoothDeviceInfo& info);
bool isCast(const QBluetoothDeviceInfo& info);
bool isPedal(const QBluetoothDeviceInfo& info);
bool isSupported(const QBluetoothDeviceInfo& info);
/// The address text; empty for a null address.
QString deviceId(const QBluetoothDeviceInfo& info);
QString deviceSerial(const QBluetoothDeviceInfo& info);
QString deviceName(const QBluetoothDeviceInfo& info);

} // namespace qov::bluetooth
