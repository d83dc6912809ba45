// libFuzzer entry for what any nearby Bluetooth device can send without a connection, and
// the small values of the standard services it offers once connected. The input gives an
// advertisement (address, name line, manufacturer data under up to three identifiers), read
// by the name rules and the scanner's status decoder, then one characteristic value read by
// the battery, temperature, device information and pedal readers. Every decoded level and
// status stays within its documented range.

#include "Input.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/devices/Pedal.h"
#include "gui/bluetooth/probe/ProbeAdvertisement.h"
#include "gui/bluetooth/services/Battery.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "gui/bluetooth/services/Temperature.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

QBluetoothDeviceInfo advertisement(fuzz::Input& in) {
    quint64 address = 0;
    for (int i = 0; i < 6; ++i) {
        address = address << 8 | in.byte();
    }
    const QString name = QString::fromUtf8(in.line());
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setRssi(static_cast<qint16>(in.u16()));
    const int companies = in.byte() % 4;
    for (int i = 0; i < companies; ++i) {
        const quint16 company = in.u16();
        info.setManufacturerData(company, in.take(in.byte() % 32));
    }
    return info;
}

void readAdvertisement(const QBluetoothDeviceInfo& info) {
    const bool probe = bluetooth::isProbe(info);
    const bool cast = bluetooth::isCast(info);
    const bool pedal = bluetooth::isPedal(info);
    check(!(probe && cast) && !(probe && pedal) && !(cast && pedal));
    check(bluetooth::isSupported(info) == (probe || cast || pedal));
    (void)bluetooth::deviceId(info);
    (void)bluetooth::deviceSerial(info);
    (void)bluetooth::deviceName(info);
    if (const auto status = bluetooth::parseProbeAdvertisement(info)) {
        check(status->battery <= 100 && status->temperatureLevel <= 100);
        check(status->statusLow >= 0 && status->statusLow <= 2);
        check(status->statusMid >= 0 && status->statusMid <= 3);
        check(status->statusHigh >= 0 && status->statusHigh <= 3);
    }
}

void readValue(quint16 characteristic, const QByteArray& value) {
    if (const auto level = bluetooth::Battery::accepted(value)) {
        check(*level <= 100);
    }
    (void)bluetooth::Temperature::accepted(value);
    bluetooth::DisInfo info;
    bluetooth::DeviceInformation::update(info, QBluetoothUuid(characteristic), value);
    if (!value.isEmpty()) {
        (void)bluetooth::Pedal::switchOf(static_cast<std::uint8_t>(value.at(0)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    readAdvertisement(advertisement(in));
    const quint16 characteristic = in.u16();
    readValue(characteristic, in.rest());
    return 0;
}
