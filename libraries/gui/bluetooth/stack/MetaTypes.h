#pragma once

namespace qov::bluetooth {

/// Registers, once, the types that the Bluetooth signals carry, under the names their
/// signals spell: the records of this area, the packet codes, the pedal switch and Qt
/// Bluetooth's own enums and records.
void registerBluetoothTypes();

} // namespace qov::bluetooth
