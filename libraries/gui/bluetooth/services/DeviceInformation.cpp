/*
 * Collects a device's descriptive texts into one DisInfo. When discovery completes,
 * onStateChanged() passes each characteristic's stored value to update(), which finds the matching
 * field by its 16-bit id.
 */
#include "gui/bluetooth/services/DeviceInformation.h"

#include "gui/bluetooth/stack/ServicePort.h"

#include <cstdint>
#include <utility>

namespace qov::bluetooth {

namespace {

QString textUpToZero(const QByteArray& value) {
    // Cuts at the first zero byte, so padding does not end up in the text: "AB\0\0" gives "AB".
    const int zero = value.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? value : value.left(zero));
}

} // namespace

DeviceInformation::DeviceInformation(ServicePort* service, QObject* parent)
    : Service(service, parent) {}

DeviceInformation::~DeviceInformation() = default;

QBluetoothUuid DeviceInformation::uuid() {
    return QBluetoothUuid(QBluetoothUuid::DeviceInformation);
}

void DeviceInformation::update(DisInfo& info, const QBluetoothUuid& characteristic,
                               const QByteArray& value) {
    // Pairs each id with a pointer to a DisInfo member, so a further text field needs only another
    // row.
    static const std::pair<std::uint16_t, QString DisInfo::*> fields[] = {
        {0x2A29, &DisInfo::manufacturer}, {0x2A24, &DisInfo::model},
        {0x2A25, &DisInfo::serial},       {0x2A27, &DisInfo::hardware},
        {0x2A26, &DisInfo::firmware},     {0x2A28, &DisInfo::software},
        {0x2A50, &DisInfo::pnpId}};
    bool ok = false;
    const std::uint16_t shortId = characteristic.toUInt16(&ok);
    // A UUID with no 16-bit form cannot match the table and leaves info untouched.
    if (!ok) {
        return;
    }
    for (const auto& [id, field] : fields) {
        if (id == shortId) {
            info.*field = textUpToZero(value);
            return;
        }
    }
}

void DeviceInformation::onStateChanged(QLowEnergyService::ServiceState state) {
    if (state == QLowEnergyService::ServiceDiscovered && service_) {
        for (const QBluetoothUuid& c : service_->characteristics()) {
            update(info_, c, service_->characteristicValue(c));
        }
    }
    // Called last, so info_ is already filled when the base class handles the state.
    Service::onStateChanged(state);
}

} // namespace qov::bluetooth

#include "moc_DeviceInformation.cpp"
