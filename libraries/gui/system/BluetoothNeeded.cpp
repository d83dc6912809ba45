/*
 * Merges two boolean inputs into one output: each setter stores its input's latest value and
 * recomputes the OR, so with a probe selected, ending the search leaves the output true.
 */
#include "gui/system/BluetoothNeeded.h"

namespace qov::system {

BluetoothNeeded::BluetoothNeeded(const PropertyQt<bool>& bluetoothDiscovery,
                                 const PropertyQt<bool>& probeSelected, QObject* parent)
    : QObject(parent), discoveryActive_(this, &BluetoothNeeded::discoveryActiveChanged, false) {
    // The slots are bound by name, so renaming one means changing its string here.
    bluetoothDiscovery.connect(this, "setBluetoothDiscovery", {"bool"});
    probeSelected.connect(this, "setProbeSelected", {"bool"});
}

void BluetoothNeeded::setBluetoothDiscovery(bool bluetoothDiscovery) {
    bluetoothDiscovery_ = bluetoothDiscovery;
    update();
}

void BluetoothNeeded::setProbeSelected(bool probeSelected) {
    probeSelected_ = probeSelected;
    update();
}

void BluetoothNeeded::update() {
    discoveryActive_.set(bluetoothDiscovery_ || probeSelected_);
}

} // namespace qov::system

#include "moc_BluetoothNeeded.cpp"
