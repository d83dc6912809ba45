// Battery and supply-rail readings of the scanner, asked for and turned into texts.

#include "gui/bluetooth/Probe.h"

#include "core/log/Log.h"
#include "gui/bluetooth/Cmd.h"

#include <algorithm>
#include <array>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

// One row for a battery text: the raw number is shown unscaled between label and unit.
struct BatteryItem {
    BleInfo item;
    const char* label;
    const char* unit;
};

// Rows are found by item, so their order is free. An item without a row is logged as unknown and
// gives no text.
constexpr std::array<BatteryItem, 13> batteryItems{{
    {BleInfo::batteryLevel, "Level", "%"},
    {BleInfo::batteryTempInternal, "Temperature", "C"},
    {BleInfo::batteryVoltage, "Voltage", "mV"},
    {BleInfo::batteryCurrent, "Current", "mA"},
    {BleInfo::batteryFullCap, "Full Capacity", "mAh"},
    {BleInfo::batteryRemCap, "Remaining Capacity", "mAh"},
    {BleInfo::batteryTimeToEmpty, "Time To Empty", "minutes"},
    {BleInfo::batteryCycles, "Discharge Cycles", "x"},
    {BleInfo::batteryCellVoltage1, "Cell1 Voltage", "mV"},
    {BleInfo::batteryCellVoltage2, "Cell2 Voltage", "mV"},
    {BleInfo::batteryPower, "Power", "mW"},
    {BleInfo::batteryErrMargin, "Error Margin", "%"},
    {BleInfo::batteryAbsCharge, "Abs Charge", "%"},
}};

// One row for a supply rail: the raw number divided by the divisor gives volts.
struct VoltageItem {
    BleInfo item;
    const char* label;
    double divisor;
};

// The first two rails count in hundredths of a volt, the others in thousandths: a raw 1234 reads
// 12.34 V for VPP, but 1.234 V for PS 1.2.
constexpr std::array<VoltageItem, 16> voltageItems{{
    {BleInfo::voltVpp, "VPP", 100},
    {BleInfo::voltVnn, "VNN", 100},
    {BleInfo::voltPs0v85, "PS 0.85", 1000},
    {BleInfo::voltPs1v1, "PS 1.1", 1000},
    {BleInfo::voltPs1v2, "PS 1.2", 1000},
    {BleInfo::voltPs1v8, "PS 1.8", 1000},
    {BleInfo::voltPs3v3, "PS 3.3", 1000},
    {BleInfo::voltPl0v72, "PL 0.72", 1000},
    {BleInfo::voltPl0v85, "PL 0.85", 1000},
    {BleInfo::voltPl1v8, "PL 1.8", 1000},
    {BleInfo::voltAvdd, "A VDD", 1000},
    {BleInfo::voltAvddH, "A VDD H", 1000},
    {BleInfo::voltTxDvdd1v8, "TX DVDD 1.8", 1000},
    {BleInfo::voltTxP3v3, "TX +3.3", 1000},
    {BleInfo::voltTxM3v3, "TX -3.3", 1000},
    {BleInfo::voltMcu, "MCU-WL 3.3", 1000},
}};

/// The order in which every reading is asked for.
std::vector<BleInfo> monitorItems() {
    std::vector<BleInfo> items{BleInfo::batteryLevel, BleInfo::batteryAbsCharge,
                               BleInfo::batteryErrMargin, BleInfo::batteryPower};
    // Both loops walk the enumerators by number, so each run must stay contiguous and in order. A
    // value inserted inside a run is requested too, and then needs a row in the table above to be
    // shown.
    for (auto i = int(BleInfo::batteryTempInternal); i <= int(BleInfo::batteryCellVoltage2); ++i) {
        items.push_back(BleInfo(i));
    }
    for (auto i = int(BleInfo::voltVpp); i <= int(BleInfo::voltMcu); ++i) {
        items.push_back(BleInfo(i));
    }
    return items;
}

// Returns the table's end when the item has no row; callers must test for that before using the
// result.
template <class Table>
auto find(const Table& table, BleInfo item) {
    return std::find_if(table.begin(), table.end(),
                        [item](const auto& e) { return e.item == item; });
}

} // namespace

bool Probe::setMonitoring(bool on) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot set monitoring to " << (on ? "true" : "false")
                       << " as device is not ready";
        return false;
    }
    // The new state travels in the value byte; the two values differ only in bit 0x10. A built
    // size of 0 means failure, and then nothing is written.
    if (txFramer.build(BleCmd::monitor, BleInfo::none, on ? 0x17 : 0x07, nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet to set monitor to " << (on ? "true" : "false");
        return false;
    }
    return writeCommand();
}

// Sends one request per item and does not wait. The answers come back later as response packets,
// which takeResponse passes to the two feedback methods below. True means the device was ready,
// not that each request went out.
bool Probe::readMonitor() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot read battery as device is not ready";
        return false;
    }
    for (const BleInfo item : monitorItems()) {
        sendCommand(BleCmd::request, item);
    }
    return true;
}

bool Probe::shutdownBattery() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot shutdown battery as device is not ready";
        return false;
    }
    return sendCommand(BleCmd::batteryShutdown, BleInfo::none);
}

namespace {

/// A reading: exactly two bytes, low first, signed; any other length reads 0.
std::int16_t rawReading(const std::uint8_t* payload, std::uint16_t length) {
    // This test also keeps the indexing below within the payload.
    if (length != 2) {
        return 0;
    }
    // Bytes 0x10 0x27 give 0x2710, or 10000. Bytes 0xFF 0xFF give 65535, which the cast turns into
    // -1, so negative currents survive.
    return static_cast<std::int16_t>(payload[0] | (payload[1] << 8));
}

} // namespace

// Reads the value from the packet that rxFramer holds, so it has to be called while that packet is
// being dispatched.
bool Probe::manageBatteryFeedback(BleInfo item) {
    const std::int16_t raw = rawReading(rxFramer.rxPayload(), rxFramer.rxLength());
    const auto entry = find(batteryItems, item);
    if (entry == batteryItems.end()) {
        QOV_LOG(error) << "unknown battery feedback: " << logName(item);
        return false;
    }
    // All three texts go into one arg call, which fills the markers in a single pass, so the
    // inserted percent sign of a unit is not read as a marker. A raw level of 87 gives "Battery
    // Data: Level: 87%".
    emit handshake(
        id(), HandshakeMsg::info,
        QStringLiteral("Battery Data: %1: %2%3")
            .arg(QLatin1String(entry->label), QString::number(raw), QLatin1String(entry->unit)));
    return true;
}

bool Probe::manageVoltageFeedback(BleInfo item) {
    const std::int16_t raw = rawReading(rxFramer.rxPayload(), rxFramer.rxLength());
    const auto entry = find(voltageItems, item);
    if (entry == voltageItems.end()) {
        QOV_LOG(error) << "unknown voltage feedback: " << logName(item);
        return false;
    }
    // The divisor is a double, so the fraction is kept; format 'g' drops trailing zeros, and a raw
    // 3300 over 1000 shows as "3.3V".
    emit handshake(
        id(), HandshakeMsg::info,
        QStringLiteral("Voltage Data: %1: %2V")
            .arg(QLatin1String(entry->label), QString::number(raw / entry->divisor, 'g', 6)));
    return true;
}

} // namespace qov::bluetooth
