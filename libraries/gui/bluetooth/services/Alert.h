#pragma once

#include "gui/bluetooth/services/Service.h"

namespace qov::bluetooth {

/// The standard Immediate Alert service: makes the device signal itself.
class Alert : public Service {
    Q_OBJECT

public:
    Alert(ServicePort* service, QObject* parent);
    ~Alert() override;

    static QBluetoothUuid uuid();
    static QBluetoothUuid levelUuid();

    /// Writes High Alert (02) or Mild Alert (01) without response; nothing without the
    /// Alert Level characteristic.
    void alert(bool high);
};

} // namespace qov::bluetooth
