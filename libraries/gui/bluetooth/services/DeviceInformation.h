#pragma once

#include "gui/bluetooth/services/DisInfo.h"
#include "gui/bluetooth/services/Service.h"

namespace qov::bluetooth {

/// The standard Device Information service: its texts are read once the service is
/// discovered, before the device hears of it.
class DeviceInformation : public Service {
    Q_OBJECT

public:
    DeviceInformation(ServicePort* service, QObject* parent);
    ~DeviceInformation() override;

    static QBluetoothUuid uuid();
    const DisInfo& info() const { return info_; }

    /// Stores the text of one characteristic in its field; other characteristics change
    /// nothing.
    static void update(DisInfo& info, const QBluetoothUuid& characteristic,
                       const QByteArray& value);

public slots:
    void onStateChanged(QLowEnergyService::ServiceState state) override;

private:
    DisInfo info_;
};

} // namespace qov::bluetooth
