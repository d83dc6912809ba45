#pragma once

// The comma-separated network texts exchanged with a scanner over the secure BLE channel:
// the scanner's network report, and the join, Wi-Fi Direct and Wi-Fi test requests.
// Fields are not escaped, so a comma or a line feed cannot be carried inside a value.

#include "core/enums/types/CommEnums.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qov::probe {

/// The scanner's network report as read from its text.
struct NetworkReport {
    bool wifiDirect = false;
    QString ssid;
    QString password;
    QString ipAddress;
    /// Field 10 of the first line, not interpreted.
    QString extra;
    QString channel;
    QString macAddress;
    std::uint16_t controlPort = 0;
    std::uint16_t listenPort = 0;
    comm::Availability availability{};
    QStringList knownNetworks;
    /// The third line, not interpreted.
    QString lastLine;
};

/// The report of a text; nothing for an empty text or a first line of fewer than five
/// fields (unless it is the "QOV-NO-NETWORK" marker).
std::optional<NetworkReport> parseNetworkReport(const QString& text);

/// The report text as logs may show it: field 4 of the first line (the password), when
/// present, reads "***"; the rest is unchanged.
QString reportTextWithoutPassword(const QString& text);

/// "p2pRequest," and the band preference ("pref2" or "pref5").
QString wifiDirectRequest(const QString& preference);
/// The SSID alone when the password is empty, else "ssid,password"; an empty text when
/// either holds a comma or a line feed, which the text cannot carry.
QString networkRequest(const QString& ssid, const QString& password);
/// The eight comma-separated arguments of the scanner's Wi-Fi test.
QString wifiTestRequest(int channel, int bandwidth, int power, int rate, int mpdu, int packetDelay,
                        int guardInterval, const QString& mac);
/// "a,b" when both are non-empty, else an empty text.
QString joinPair(const QString& a, const QString& b);

} // namespace qov::probe
