/*
 * Sorts devices into probes, casts and pedals by case-sensitive prefixes of the advertised name,
 * and cuts serial and display name out of that same name. A pedal's name is expected in
 * blank-separated parts; a name that does not split into enough of them is used whole.
 */
#include "gui/bluetooth/devices/NameRules.h"

#include <QBluetoothAddress>
#include <QStringList>

namespace qov::bluetooth {

namespace {

/// A pedal's name split at every blank, empty parts kept; empty for other devices.
QStringList pedalParts(const QBluetoothDeviceInfo& info) {
    return isPedal(info) ? info.name().split(QLatin1Char(' '), Qt::KeepEmptyParts) : QStringList();
}

} // namespace

bool nameStartsWith(const QBluetoothDeviceInfo& info, const QString& prefix) {
    return info.name().startsWith(prefix, Qt::CaseSensitive);
}

bool isProbe(const QBluetoothDeviceInfo& info) {
    return !isCast(info) && nameStartsWith(info, QStringLiteral("QOV"));
}

bool isCast(const QBluetoothDeviceInfo& info) {
    return nameStartsWith(info, QStringLiteral("QVCAST"));
}

bool isPedal(const QBluetoothDeviceInfo& info) {
    return nameStartsWith(info, QStringLiteral("BT200S")) ||
           nameStartsWith(info, QStringLiteral("PEDpro"));
}

bool isSupported(const QBluetoothDeviceInfo& info) {
    return isProbe(info) || isCast(info) || isPedal(info);
}

QString deviceId(const QBluetoothDeviceInfo& info) {
    return info.address().isNull() ? QString() : info.address().toString();
}

QString deviceSerial(const QBluetoothDeviceInfo& info) {
    if (isProbe(info)) {
        // Drops the three-letter prefix and the character after it: "QOV-123" gives "123", and a
        // bare "QOV" gives an empty serial.
        return info.name().mid(4);
    }
    const QStringList parts = pedalParts(info);
    // "PEDpro 2 77" gives the serial "77" and, in deviceName(), the name "PEDpro-2". Casts have no
    // parts and keep the full name.
    return parts.size() >= 3 ? parts.at(2) : info.name();
}

QString deviceName(const QBluetoothDeviceInfo& info) {
    const QStringList parts = pedalParts(info);
    return parts.size() >= 3 ? parts.at(0) + QLatin1Char('-') + parts.at(1) : info.name();
}

} // namespace qov::bluetooth
