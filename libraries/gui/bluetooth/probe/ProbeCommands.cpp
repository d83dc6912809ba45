// The commands sent on the application's initiative: settings synchronisation and
// programming, device information, power, reconfiguration, resets and tests.

#include "gui/bluetooth/probe/Probe.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/probe/Channels.h"
#include "gui/bluetooth/services/DataExchange.h"

#include <algorithm>
#include <array>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;
using Bytes = std::vector<std::uint8_t>;

/// The items that can be programmed and requested one by one.
constexpr std::array settingItems{
    BleInfo::stationaryTimeout, BleInfo::buttonUpFn,    BleInfo::soundEnabled,
    BleInfo::ringtone,          BleInfo::autoBoot,      BleInfo::battLow,
    BleInfo::battCritical,      BleInfo::noConnTimeout, BleInfo::noImageTimeout,
    BleInfo::autoFreezeTimeout, BleInfo::countryCode,   BleInfo::keepZynqAlive,
    BleInfo::testProbe,         BleInfo::fanAlwaysOn,   BleInfo::listenPolicy,
    BleInfo::grabPolicy,        BleInfo::powerOn,       BleInfo::buttonUpHoldFn,
    BleInfo::buttonDownFn,      BleInfo::wifiSearch,    BleInfo::buttonDownHoldFn,
    BleInfo::wakeOnShake,       BleInfo::psFreq};
/// Of those, the ones that are 0 or 1.
constexpr std::array flagItems{BleInfo::soundEnabled, BleInfo::autoBoot,    BleInfo::keepZynqAlive,
                               BleInfo::testProbe,    BleInfo::fanAlwaysOn, BleInfo::powerOn,
                               BleInfo::wifiSearch,   BleInfo::wakeOnShake};

// The table size is deduced, so items can be added to either table without touching this.
template <std::size_t N>
bool contains(const std::array<BleInfo, N>& items, BleInfo item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Accepts the whole enum range from advName to ssid, so the order of BleInfo matters: an
// enumerator inserted between the two becomes programmable and requestable here.
bool isDeviceInfoItem(BleInfo item) {
    return item >= BleInfo::advName && item <= BleInfo::ssid;
}

// Keeps only bits 0 to 7, so values from 0 to 255 pass unchanged while 300 becomes 44 and -1
// becomes 255.
std::uint8_t lowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A value with no known name logs as "?", so the optional is never dereferenced when empty.
template <class E>
std::string nameOr(E value) {
    const auto name = enums::tryToString(value);
    return name ? std::string(*name) : std::string("?");
}

/// The code of one character of the country code; 0 above 255 or past the end.
std::uint8_t countryByte(const QString& code, int i) {
    // The size test comes first, so at() is never called past the end. "US" gives 0x55 and 0x53; a
    // one-letter code gives its letter and then 0.
    return i < code.size() && code.at(i).unicode() <= 0xFF ? std::uint8_t(code.at(i).unicode()) : 0;
}

} // namespace

// Builds one flat run of item and value bytes. The country entry is the exception, with an item
// byte and two letters, so it takes three bytes instead of two. The other 14 entries take 28
// bytes, which makes 31 with a country and 28 without. Nothing is sent from here, and the object
// is not changed.
std::vector<std::uint8_t> Probe::settingsPayload(const QString& countryCode) const {
    Bytes bytes;
    const auto pair = [&bytes](BleInfo item, std::uint8_t value) {
        bytes.push_back(static_cast<std::uint8_t>(item));
        bytes.push_back(value);
    };
    // With no country the entry is left out altogether, so no zero letters are sent in its place.
    if (!countryCode.isEmpty()) {
        QOV_LOG(info) << "setting country code to: " << countryCode.toStdString();
        bytes.push_back(static_cast<std::uint8_t>(BleInfo::countryCode));
        bytes.push_back(countryByte(countryCode, 0));
        bytes.push_back(countryByte(countryCode, 1));
    }
    QOV_LOG(info) << "setting listen policy to: " << nameOr(listenPolicy_);
    pair(BleInfo::listenPolicy, static_cast<std::uint8_t>(listenPolicy_));
    const auto flag = [&pair](BleInfo item, const char* label, bool on) {
        QOV_LOG(info) << "setting " << label << " to: " << (on ? 1 : 0);
        pair(item, on ? 1 : 0);
    };
    flag(BleInfo::autoBoot, "auto boot", autoBoot_);
    // The item names differ from the member names in places: the power button setting travels as
    // powerOn, and the shutdown timeout below as noImageTimeout.
    flag(BleInfo::powerOn, "power button", powerButton_);
    flag(BleInfo::soundEnabled, "sound enabled", soundEnabled_);
    flag(BleInfo::wakeOnShake, "wake on shake", wakeOnShake_);
    flag(BleInfo::wifiSearch, "wifi search", wifiSearch_);
    flag(BleInfo::testProbe, "test probe", testProbe_);
    // Each number has a single byte in the payload, so only 0 to 255 arrives as set, while the log
    // shows the full value.
    const auto number = [&pair](BleInfo item, const char* label, int value) {
        QOV_LOG(info) << "setting " << label << " to: " << value;
        pair(item, lowByte(value));
    };
    number(BleInfo::noImageTimeout, "shutdown timeoout", shutdownTimeout_);
    number(BleInfo::autoFreezeTimeout, "auto freeze", autoFreeze_);
    number(BleInfo::stationaryTimeout, "stationary timeoout", stationaryTimeout_);
    // The parameter is auto because the short-press and hold functions are different enum types.
    const auto function = [&pair](BleInfo item, const char* label, auto fn) {
        QOV_LOG(info) << "setting " << label << " to: " << nameOr(fn);
        pair(item, static_cast<std::uint8_t>(fn));
    };
    function(BleInfo::buttonUpFn, "button up", buttonUp_);
    function(BleInfo::buttonDownFn, "button down", buttonDown_);
    function(BleInfo::buttonUpHoldFn, "button up hold", buttonUpHold_);
    function(BleInfo::buttonDownHoldFn, "button down hold", buttonDownHold_);
    return bytes;
}

bool Probe::sendSettings() {
    // The namespace is needed: inside the class, plain countryCode finds the signal of that name,
    // which hides the free function.
    const Bytes bytes = settingsPayload(bluetooth::countryCode());
    // Emitted before the send, so listeners hear that syncing has begun before any outcome of the
    // command.
    emit handshake(id(), HandshakeMsg::syncingSettings);
    return sendCommand(BleCmd::response, BleInfo::syncSettings, bytes);
}

// Checks readiness, then the item, and only then builds a packet. The number is used for every
// item except the country code, which takes the text. The value goes out with the response
// command, the same one sendSettings() uses.
bool Probe::programSetting(BleInfo item, int value, const QString& text) {
    // Taken before the checks because the refusal message below uses it too.
    std::uint8_t byte = lowByte(value);
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot program device setting: " << logName(item) << " to "
                       << static_cast<char>(byte) << " because device is not ready";
        return false;
    }
    if (!contains(settingItems, item)) {
        QOV_LOG(error) << "invalid device setting for programming: " << logName(item);
        return false;
    }
    if (contains(flagItems, item)) {
        // Reduces flag items to 0 or 1, so 5 is sent as 1. It works on the low byte, so 256 counts
        // as 0.
        byte = byte != 0 ? 1 : 0;
    }
    // The country code is text and does not fit the single value byte, so it goes through
    // sendCommand() and value is ignored.
    if (item == BleInfo::countryCode) {
        return sendCommand(BleCmd::response, BleInfo::countryCode, text.toUtf8().toStdString());
    }
    // A result of 0 means that no packet was made. writeCommand() takes no arguments and relies on
    // what txFramer holds, so no other packet may be built between the two calls.
    if (txFramer.build(BleCmd::response, item, byte, nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet for programming setting " << logName(item)
                       << " to " << static_cast<char>(byte);
        return false;
    }
    return writeCommand();
}

bool Probe::requestSetting(BleInfo item) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot request setting " << logName(item)
                       << " because device is not ready";
        return false;
    }
    // The same table serves programming and requesting, so an item added there becomes available
    // to both.
    if (!contains(settingItems, item)) {
        QOV_LOG(error) << "invalid device setting for request: " << logName(item);
        return false;
    }
    // A request only names the item: the value byte is 0 and there is no payload.
    if (txFramer.build(BleCmd::request, item, 0, nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet for to request setting " << logName(item);
        return false;
    }
    return writeCommand();
}

// Checks readiness and item, frames the text, updates the cached copy and then writes the packet.
// It works on the range from isDeviceInfoItem(), not on the settings table.
bool Probe::programDeviceInfo(BleInfo item, const QString& text) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "cannot program device information id: " << logName(item) << " to "
                       << text.toStdString() << " because device is not ready";
        return false;
    }
    if (!isDeviceInfoItem(item)) {
        QOV_LOG(error) << "invalid device information id: " << logName(item)
                       << " (trying to set to " << text.toStdString() << ")";
        return false;
    }
    // Held in a named variable because build() is given a raw pointer into it; Latin-1 makes the
    // payload one byte per character.
    const QByteArray bytes = text.toLatin1();
    if (txFramer.build(BleCmd::response, item, 0,
                       reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size())) == 0) {
        QOV_LOG(error) << "failed to build packet to program device information id "
                       << logName(item) << " to " << text.toStdString();
        return false;
    }
    // Reached only once the packet is built, so a refused item or a text that could not be framed
    // leaves the cached information as it was.
    switch (item) {
    case BleInfo::modelName:
        deviceInfo_.model = text;
        break;
    case BleInfo::serialNo:
        deviceInfo_.serial = text;
        // The serial number is also passed to setSerial(), so the two must be changed together.
        setSerial(text);
        break;
    case BleInfo::hwRev:
        deviceInfo_.hardware = text;
        break;
    case BleInfo::fwRev:
        deviceInfo_.firmware = text;
        break;
    case BleInfo::swRev:
        deviceInfo_.software = text;
        break;
    // Items in the accepted range with no case above, such as advName and ssid, are sent without
    // touching deviceInfo_.
    default:
        break;
    }
    return writeCommand();
}

// The result covers only the sending of the request; the value itself is not returned here.
bool Probe::requestDeviceInfo(BleInfo item) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot request device information id: " << logName(item)
                       << " because device is not ready";
        return false;
    }
    if (!isDeviceInfoItem(item)) {
        QOV_LOG(error) << "invalid device information id for requesting: " << logName(item);
        return false;
    }
    if (txFramer.build(BleCmd::request, item, 0, nullptr, 0) == 0) {
        QOV_LOG(error) << "Cannot build packet to request device information id: " << logName(item);
        return false;
    }
    return writeCommand();
}

// Starts the boot handshake. The order counts: the old queue is emptied, others are told to
// disconnect, the state changes, and only then is the boot command sent.
bool Probe::powerOn() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Could not power on probe as device is not ready";
        return false;
    }
    // A link that is already authenticated counts as success; its queue and state are left alone.
    if (linkState_ == LinkState::authenticated) {
        QOV_LOG(warn) << "already authenticated";
        return true;
    }
    for (Service* s : services()) {
        if (auto* exchange = qobject_cast<DataExchange*>(s)) {
            // Done before the boot command is sent, since clearing afterwards could drop that
            // command as well.
            exchange->clearQueue();
        }
    }
    emit disconnectAll(id());
    // From here readyToExchange() refuses further commands, a second powerOn() among them, until
    // the state becomes ready or authenticated.
    linkState_ = LinkState::poweringOn;
    emit handshake(id(), HandshakeMsg::poweringOn);
    return sendCommand(BleCmd::boot, BleInfo::none);
}

// Tests only isReady() and not the handshake, so a scanner can also be switched off while it is
// still powering on.
bool Probe::powerOff() {
    if (!isReady()) {
        QOV_LOG(error) << "Could not power off probe as device is not ready";
        return false;
    }
    // Leaving authenticated matters for the next powerOn(), which would otherwise return early
    // without sending the boot command.
    linkState_ = LinkState::ready;
    emit handshake(id(), HandshakeMsg::poweringOff);
    return sendCommand(BleCmd::shutdown, BleInfo::none);
}

bool Probe::networkReconfig(const QString& text) {
    // Stricter than readyToExchange(): the ready state is not enough here, and a refusal emits no
    // handshake signal.
    if (!isReady() || linkState_ != LinkState::authenticated) {
        QOV_LOG(error) << "Could not reconfigure probe network as device is not ready";
        return false;
    }
    // Leaves authenticated, so a second call is refused until the link has authenticated again.
    linkState_ = LinkState::poweringOn;
    // Stored before the command is sent, so the text is already in place when the scanner reacts
    // to it.
    pendingText_ = text.toUtf8();
    emit handshake(id(), HandshakeMsg::sendingNetwork, QStringLiteral("Network Reconfig"));
    return sendCommand(BleCmd::networkReconfig, BleInfo::none);
}

// Unlike networkReconfig() this is allowed in the ready state as well and leaves linkState_
// unchanged.
bool Probe::apReconfig(const QString& text) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Could not reconfigure probe ap network as device is not ready";
        return false;
    }
    pendingText_ = text.toUtf8();
    emit handshake(id(), HandshakeMsg::sendingNetwork, QStringLiteral("AP Reconfig"));
    return sendCommand(BleCmd::apReconfig, BleInfo::none);
}

bool Probe::wfPltTest(const QString& text) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "cannot run wifi plt test: device is not ready";
        return false;
    }
    // Uses the same member as the two reconfiguration commands and so replaces any text they left
    // there.
    pendingText_ = text.toUtf8();
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("WiFi Testing Request"));
    return sendCommand(BleCmd::wfPltTest, BleInfo::none);
}

// The payload is two bytes, channel first and pattern second, each cut to its low byte. This
// method makes no readiness check and emits no handshake message of its own.
bool Probe::btPltTest(int channel, int pattern) {
    return sendCommand(BleCmd::btPltTest, BleInfo::none, Bytes{lowByte(channel), lowByte(pattern)});
}

// Asks for the same item as requestDeviceInfo() with ssid, but through sendCommand() and without
// the range check.
bool Probe::getLastSsid() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot get last SSID because device is not ready";
        return false;
    }
    return sendCommand(BleCmd::request, BleInfo::ssid);
}

bool Probe::sshReq() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot request SSH because device is not ready";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("SSH Request"));
    return sendCommand(BleCmd::ssh, BleInfo::none);
}

// The three wipe methods share the reset command, and only the payload byte tells them apart: 1
// here, 2 for the factory reset and 3 for the test software. A changed number would start a
// different wipe.
bool Probe::wipeWifi() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot wipe WiFi because device is not ready";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("Wiping WiFi Info"));
    return sendCommand(BleCmd::reset, BleInfo::none, Bytes{1});
}

bool Probe::factoryReset() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot perform factory reset because device is not ready";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("Factory Reset"));
    // The braces make one byte with the value 2; parentheses would make two zero bytes.
    return sendCommand(BleCmd::reset, BleInfo::none, Bytes{2});
}

bool Probe::wipeTestSw() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot wipe test software because device is not ready";
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, QStringLiteral("Wiping Test Software"));
    return sendCommand(BleCmd::reset, BleInfo::none, Bytes{3});
}

bool Probe::setMspLogging(int level) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot set MSP logging to " << level << " as device is not ready";
        return false;
    }
    // The level travels in the value byte of the packet, with no payload, so only its low 8 bits
    // are sent.
    if (txFramer.build(BleCmd::response, BleInfo::log, lowByte(level), nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet to set MSP logging to " << level;
        return false;
    }
    return writeCommand();
}

bool Probe::streamZynqLogs() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot send streaming zynq logs command as device is not ready";
        return false;
    }
    // The command stands alone, with no item, value or payload; 0 from build() again means that
    // there is nothing to write.
    if (txFramer.build(BleCmd::btLogs, BleInfo::none, 0, nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet for streaming zynq logs command";
        return false;
    }
    return writeCommand();
}

bool Probe::setLed(int a, int b) {
    return sendCommand(BleCmd::setLed, BleInfo::none,
                       Bytes{static_cast<std::uint8_t>((a << 4) | (b & 0x0F))});
}

} // namespace qov::bluetooth
