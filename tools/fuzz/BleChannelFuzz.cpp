// libFuzzer entry for the Bluetooth channel of scanners and cast devices. The input is the
// byte stream a device sends over the data exchange service, cut into notifications of
// sizes its first byte picks. Packets are framed as the devices frame them (byte by byte,
// and in chunks: both must agree), decided by the scanner's and the cast's dispatch, and
// their payloads read by the readers each action calls; encrypted payloads are decrypted
// under a seeded channel key. Anything but a return is a finding.

#include "ChannelKey.h"
#include "core/comm/BleFramer.h"
#include "core/crypto/Ssl.h"
#include "core/probe/NetworkReport.h"
#include "gui/bluetooth/cast/CastPacket.h"
#include "gui/bluetooth/cast/CastTexts.h"
#include "gui/bluetooth/probe/ProbePacket.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace qov;
using bluetooth::CastAction;
using bluetooth::ProbeAction;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool sameState(const comm::BleFramer& a, const comm::BleFramer& b) {
    return a.position == b.position && a.inHeader == b.inHeader && a.rx.header == b.rx.header &&
           a.rx.cmd == b.rx.cmd && a.rx.info == b.rx.info && a.rx.value == b.rx.value &&
           a.rx.length == b.rx.length && a.rxLength() == b.rxLength() &&
           a.truncated() == b.truncated();
}

QString decrypted(const std::string& payload) {
    const std::string plain = ssl::aesDecrypt(payload, fuzz::channelKey);
    return QString::fromStdString(plain);
}

void takeAsScanner(const comm::BleHeader& header, const std::uint8_t* payload,
                   std::uint16_t length) {
    const bluetooth::ProbePacketEvent event = bluetooth::probePacketEvent(header);
    const auto item = comm::BleInfo(header.info);
    const std::string bytes(reinterpret_cast<const char*>(payload), length);
    switch (event.action) {
    case ProbeAction::batteryReading:
        check(bluetooth::batteryReadingText(item, payload, length).has_value());
        break;
    case ProbeAction::voltageReading:
        check(bluetooth::voltageReadingText(item, payload, length).has_value());
        break;
    case ProbeAction::takeNetwork:
        (void)probe::parseNetworkReport(decrypted(bytes));
        break;
    case ProbeAction::sshPassword:
    case ProbeAction::lastSsid:
    case ProbeAction::log:
    case ProbeAction::deviceInfo:
    case ProbeAction::countryCode:
        (void)QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
        break;
    case ProbeAction::scannerError:
        check(event.error.has_value());
        break;
    default:
        break;
    }
}

void takeAsCast(const comm::BleHeader& header, const std::uint8_t* payload, std::uint16_t length) {
    const std::string bytes(reinterpret_cast<const char*>(payload), length);
    switch (bluetooth::castAction(header)) {
    case CastAction::takeVersions: {
        const QString text = decrypted(bytes);
        if (!text.isEmpty()) {
            cast::Versions versions;
            cast::readVersions(text, versions);
        }
        break;
    }
    case CastAction::takeKnownNetworks:
    case CastAction::refreshKnownNetworks:
        (void)cast::readKnownNetworks(decrypted(bytes));
        break;
    case CastAction::passwordNeeded:
        (void)decrypted(bytes);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t pattern = data[0];
    comm::BleFramer byByte;
    comm::BleFramer byChunk;
    std::size_t at = 1;
    std::size_t chunks = 0;
    while (at < size) {
        // A notification carries at most a few hundred bytes.
        const std::size_t length =
            std::min(size - at, 1 + (pattern * 2654435761u * ++chunks >> 7) % 512);
        for (std::size_t i = at; i < at + length; ++i) {
            if (byByte.push(data[i]) && !byByte.truncated()) {
                check(byByte.rxLength() == byByte.rx.length);
                takeAsScanner(byByte.rx, byByte.rxPayload(), byByte.rxLength());
                takeAsCast(byByte.rx, byByte.rxPayload(), byByte.rxLength());
            }
        }
        byChunk.pushBytes(data + at, static_cast<std::uint16_t>(length));
        check(sameState(byByte, byChunk));
        check(byByte.rxLength() <= comm::blePayloadCapacity);
        at += length;
    }
    return 0;
}
