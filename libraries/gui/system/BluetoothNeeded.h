#pragma once

// Whether a Bluetooth discovery is wanted: while the user searches for scanners or a
// scanner is selected.

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::system {

class BluetoothNeeded : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool discoveryActive READ discoveryActive NOTIFY discoveryActiveChanged)
public:
    /// The inputs' current values are not read: the output stays false until one changes.
    BluetoothNeeded(const PropertyQt<bool>& bluetoothDiscovery,
                    const PropertyQt<bool>& probeSelected, QObject* parent = nullptr);

    bool discoveryActive() const { return discoveryActive_.get(); }
    const PropertyQt<bool>& discoveryActiveProperty() const { return discoveryActive_; }

signals:
    void discoveryActiveChanged(bool discoveryActive);

public slots:
    void setBluetoothDiscovery(bool bluetoothDiscovery);
    void setProbeSelected(bool probeSelected);

private:
    void update();

    PropertyQt<bool> discoveryActive_;
    bool bluetoothDiscovery_ = false;
    bool probeSelected_ = false;
};

} // namespace qov::system
