// Battery and supply-rail readings of the scanner, asked for and turned into texts.

#include "gui/bluetooth/probe/Probe.h"

#include "core/log/Log.h"
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/probe/ProbePacket.h"

#include <vector>

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

/// The order in which every reading is asked for.
std::vector<BleInfo> monitorItems() {
    // These four are listed singly because they lie outside the two enumerator ranges below. The
    // loops ask for whatever enumerators sit between their ends, so a new item placed there is
    // requested at once, but it also needs a row in the tables of ProbePacket.cpp or its answer
    // ends as unknown feedback.
    std::vector<BleInfo> items{BleInfo::batteryLevel, BleInfo::batteryAbsCharge,
                               BleInfo::batteryErrMargin, BleInfo::batteryPower};
    for (auto i = int(BleInfo::batteryTempInternal); i <= int(BleInfo::batteryCellVoltage2); ++i) {
        items.push_back(BleInfo(i));
    }
    for (auto i = int(BleInfo::voltVpp); i <= int(BleInfo::voltMcu); ++i) {
        items.push_back(BleInfo(i));
    }
    return items;
}

} // namespace

bool Probe::setMonitoring(bool on) {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot set monitoring to " << (on ? "true" : "false")
                       << " as device is not ready";
        return false;
    }
    // The on or off choice travels in the header's value, with no payload. A build result of 0
    // means there is no packet, so writeCommand() must not be reached.
    if (txFramer.build(BleCmd::monitor, BleInfo::none, on ? 0x17 : 0x07, nullptr, 0) == 0) {
        QOV_LOG(error) << "Failed to build packet to set monitor to " << (on ? "true" : "false");
        return false;
    }
    return writeCommand();
}

bool Probe::readMonitor() {
    if (!readyToExchange()) {
        QOV_LOG(error) << "Cannot read battery as device is not ready";
        return false;
    }
    for (const BleInfo item : monitorItems()) {
        // The results are not collected: true from readMonitor() means the requests were issued,
        // and the readings arrive later, one response each, through dispatch().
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

bool Probe::manageBatteryFeedback(BleInfo item) {
    // Works on the packet still held by rxFramer, so it must run before further bytes are fed in,
    // as dispatch() does.
    const auto text = batteryReadingText(item, rxFramer.rxPayload(), rxFramer.rxLength());
    if (!text) {
        QOV_LOG(error) << "unknown battery feedback: " << logName(item);
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, *text);
    return true;
}

bool Probe::manageVoltageFeedback(BleInfo item) {
    const auto text = voltageReadingText(item, rxFramer.rxPayload(), rxFramer.rxLength());
    if (!text) {
        QOV_LOG(error) << "unknown voltage feedback: " << logName(item);
        return false;
    }
    emit handshake(id(), HandshakeMsg::info, *text);
    return true;
}

} // namespace qov::bluetooth
