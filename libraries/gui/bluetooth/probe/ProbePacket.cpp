/*
 * Sorts a received header into one ProbeAction and turns two-byte readings into display texts,
 * keeping no state between calls. probePacketEvent() switches on the command first; requests and
 * responses are then split further by item, while auth and error packets have their value
 * translated into a HandshakeError. Battery and voltage responses are classified here by item, and
 * the caller later passes the same item with the payload to the matching text function. The item
 * predicates and the label tables therefore have to cover the same items.
 */
#include "gui/bluetooth/probe/ProbePacket.h"

#include <algorithm>
#include <array>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

// Inclusive at both ends and based on the numeric order of the enumerators, so reordering BleInfo
// silently changes which items the predicates below accept.
bool between(BleInfo item, BleInfo first, BleInfo last) {
    return item >= first && item <= last;
}

// Keep in step with batteryItems: an item accepted here without a row there is dispatched as a
// battery reading and then gets no text.
bool isBatteryItem(BleInfo i) {
    return i == BleInfo::batteryLevel ||
           between(i, BleInfo::batteryTempInternal, BleInfo::batteryCellVoltage2) ||
           i == BleInfo::batteryPower || i == BleInfo::batteryErrMargin ||
           i == BleInfo::batteryAbsCharge;
}

bool isVoltageItem(BleInfo i) {
    return between(i, BleInfo::voltVpp, BleInfo::voltMcu);
}

bool isDeviceInfoItem(BleInfo i) {
    return between(i, BleInfo::advName, BleInfo::swVer);
}

bool isSettingValueItem(BleInfo i) {
    return i == BleInfo::stationaryTimeout ||
           between(i, BleInfo::buttonUpFn, BleInfo::autoFreezeTimeout) ||
           i == BleInfo::keepZynqAlive || i == BleInfo::testProbe || i == BleInfo::fanAlwaysOn ||
           between(i, BleInfo::listenPolicy, BleInfo::buttonDownFn) ||
           between(i, BleInfo::wifiSearch, BleInfo::psFreq);
}

// Values without a case of their own, such as 0 and 3, count as lost communication, so a scanner
// error always carries a reason.
HandshakeError scannerError(std::uint8_t value) {
    switch (value) {
    case 1:
        return HandshakeError::imagingError;
    case 2:
        return HandshakeError::initializationError;
    case 4:
        return HandshakeError::softwareUpdateError;
    case 5:
        return HandshakeError::failedToBoot;
    default:
        return HandshakeError::lostCommunication;
    }
}

// Unlike scannerError(), an unlisted value yields nothing; dispatch() then resets the link state
// without emitting an error.
std::optional<HandshakeError> authError(std::uint8_t value) {
    switch (value) {
    case 2:
        return HandshakeError::invalidPublicKeySent;
    case 4:
        return HandshakeError::invalidTimeSent;
    case 5:
        return HandshakeError::invalidUserSent;
    default:
        return std::nullopt;
    }
}

// An item without a case maps to none, on which dispatch() does nothing, so the scanner gets no
// answer to that request.
ProbeAction requestAction(BleInfo item) {
    switch (item) {
    case BleInfo::publicKeyApp:
        return ProbeAction::sendPublicKey;
    case BleInfo::time:
        return ProbeAction::sendTime;
    case BleInfo::user:
        return ProbeAction::sendUserId;
    case BleInfo::localCert:
        return ProbeAction::sendCertificate;
    case BleInfo::networkInfoApp:
        return ProbeAction::sendNetwork;
    case BleInfo::apSettings:
        return ProbeAction::sendApSettings;
    case BleInfo::publicKeyHash:
        return ProbeAction::sendPublicKeyHash;
    case BleInfo::wfTestInfo:
        return ProbeAction::sendWifiTestInfo;
    case BleInfo::syncSettings:
        return ProbeAction::sendSettings;
    default:
        return ProbeAction::none;
    }
}

// The first match wins. Single items such as ssid, log and countryCode are tested before the
// device-information and setting ranges, so they keep their own action even if a later range also
// spans them.
ProbeAction responseAction(BleInfo item) {
    if (item == BleInfo::aesKey) {
        return ProbeAction::takeAesKey;
    }
    if (item == BleInfo::networkInfo) {
        return ProbeAction::takeNetwork;
    }
    if (isBatteryItem(item)) {
        return ProbeAction::batteryReading;
    }
    if (isVoltageItem(item)) {
        return ProbeAction::voltageReading;
    }
    if (item == BleInfo::sshPass) {
        return ProbeAction::sshPassword;
    }
    if (item == BleInfo::ssid) {
        return ProbeAction::lastSsid;
    }
    if (item == BleInfo::log) {
        return ProbeAction::log;
    }
    if (isDeviceInfoItem(item)) {
        return ProbeAction::deviceInfo;
    }
    if (item == BleInfo::countryCode) {
        return ProbeAction::countryCode;
    }
    if (isSettingValueItem(item)) {
        return ProbeAction::settingValue;
    }
    return ProbeAction::none;
}

struct BatteryItem {
    BleInfo item;
    const char* label;
    const char* unit;
};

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

// The divisor turns the raw integer into volts. It is a double so that the division in
// voltageReadingText() keeps its fraction.
struct VoltageItem {
    BleInfo item;
    const char* label;
    double divisor;
};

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

// Linear search returning the table's end iterator when no row has the item; callers must compare
// with end() before dereferencing.
template <class Table>
auto find(const Table& table, BleInfo item) {
    return std::find_if(table.begin(), table.end(),
                        [item](const auto& e) { return e.item == item; });
}

std::int16_t rawReading(const std::uint8_t* payload, std::uint16_t length) {
    // Both conditions guard the two byte accesses below. The resulting 0 cannot be told apart from
    // a genuine reading of 0.
    if (length != 2 || payload == nullptr) {
        return 0;
    }
    // The bytes are promoted to int before the shift, and the cast restores the sign: 0x10 0x0E
    // gives 0x0E10, 3600, while 0x9C 0xFF gives 0xFF9C, which becomes -100.
    return static_cast<std::int16_t>(payload[0] | (payload[1] << 8));
}

} // namespace

ProbePacketEvent probePacketEvent(const comm::BleHeader& header) {
    const auto item = BleInfo(header.info);
    switch (BleCmd(header.cmd)) {
    case BleCmd::request:
        return {requestAction(item), std::nullopt};
    case BleCmd::response:
        return {responseAction(item), std::nullopt};
    case BleCmd::booted:
        return {ProbeAction::booted, std::nullopt};
    case BleCmd::shutdown:
        return {ProbeAction::shuttingDown, std::nullopt};
    case BleCmd::auth:
        // The error may be empty here, whereas the scannerError event below always has one.
        return {ProbeAction::authFailed, authError(header.value)};
    case BleCmd::error:
        return {ProbeAction::scannerError, scannerError(header.value)};
    case BleCmd::version:
        return {ProbeAction::version, std::nullopt};
    case BleCmd::lowBattery:
        return {ProbeAction::lowBattery, std::nullopt};
    case BleCmd::tooHot:
        return {ProbeAction::tooHot, std::nullopt};
    default:
        return {ProbeAction::unknownCommand, std::nullopt};
    }
}

std::optional<QString> batteryReadingText(BleInfo item, const std::uint8_t* payload,
                                          std::uint16_t length) {
    const auto entry = find(batteryItems, item);
    if (entry == batteryItems.end()) {
        return std::nullopt;
    }
    // All three arguments go into one arg() call, which replaces the markers in a single pass;
    // chained calls would rescan text already inserted, and some units are themselves a percent
    // sign. A level of 87 gives "Battery Data: Level: 87%".
    return QStringLiteral("Battery Data: %1: %2%3")
        .arg(QLatin1String(entry->label), QString::number(rawReading(payload, length)),
             QLatin1String(entry->unit));
}

std::optional<QString> voltageReadingText(BleInfo item, const std::uint8_t* payload,
                                          std::uint16_t length) {
    const auto entry = find(voltageItems, item);
    if (entry == voltageItems.end()) {
        return std::nullopt;
    }
    // A raw 3300 with divisor 1000 shows as 3.3, and -9050 with divisor 100 as -90.5. A 16-bit
    // reading has at most five digits, so six significant digits lose nothing, and the 'g' format
    // drops trailing zeros.
    return QStringLiteral("Voltage Data: %1: %2V")
        .arg(QLatin1String(entry->label),
             QString::number(rawReading(payload, length) / entry->divisor, 'g', 6));
}

} // namespace qov::bluetooth
