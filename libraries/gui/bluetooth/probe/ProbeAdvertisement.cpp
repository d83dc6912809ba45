/*
 * Decodes a scanner's advertised status from manufacturer data into a ProbeAdvertisement. It picks
 * the bytes to read, rejects data that is too short, caps the levels and splits one status byte
 * into bit fields; the longer status word is optional.
 */
#include "gui/bluetooth/probe/ProbeAdvertisement.h"

#include <QByteArray>

#include <algorithm>

namespace qov::bluetooth {

namespace {

constexpr std::uint8_t maxLevel = 100;
constexpr std::uint8_t statusWordMarker = 4;

// The cast to unsigned comes before the cap: where char is signed, byte 0xC8 would be negative,
// but here it is 200 and becomes 100.
std::uint8_t level(char byte) {
    return std::min(static_cast<std::uint8_t>(byte), maxLevel);
}

} // namespace

std::optional<ProbeAdvertisement> parseProbeAdvertisement(const QBluetoothDeviceInfo& info) {
    QByteArray data = info.manufacturerData(scannerCompanyId);
    if (data.isEmpty()) {
        for (const quint16 company : info.manufacturerIds()) {
            // The identifier's bytes take the places of battery and temperature: 0x1E50 gives 0x50
            // and 0x1E, so levels 80 and 30.
            data = QByteArray(1, char(company & 0xFF)) + char(company >> 8) +
                   info.manufacturerData(company);
        }
    }
    if (data.size() < 3) {
        return std::nullopt;
    }
    const auto byte = [&](int i) { return static_cast<std::uint8_t>(data.at(i)); };
    ProbeAdvertisement a;
    a.battery = level(data.at(0));
    a.temperatureLevel = level(data.at(1));
    const std::uint8_t status = byte(2);
    // For status 0xAD (binary 10101101) the low bits are 5, capped to 2, the middle field is 1,
    // the flag is set and the high field is 2.
    a.statusLow = std::min(status & 7, 2);
    a.statusMid = (status >> 3) & 3;
    a.statusFlag = ((status >> 5) & 1) != 0;
    a.statusHigh = status >> 6;
    // The size test comes first, so bytes 3 to 7 exist before they are read; otherwise statusWord
    // stays 0.
    if (data.size() >= 8 && byte(3) == statusWordMarker) {
        a.statusWord = std::uint32_t(byte(4)) << 24 | std::uint32_t(byte(5)) << 16 |
                       std::uint32_t(byte(6)) << 8 | std::uint32_t(byte(7));
    }
    return a;
}

} // namespace qov::bluetooth
