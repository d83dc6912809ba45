#pragma once

// The scanner's Wi-Fi network as the application carries it between Bluetooth, Wi-Fi and
// probe connection.

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace qov::probe {

struct Network {
    QString ssid;
    QString password;
    /// Empty when the scanner has none.
    QString ipAddress;
    /// A channel number or a band preference key ("pref2", "pref5").
    QString channel;
    QString macAddress;
    std::uint16_t controlPort = 0;
    std::uint16_t listenPort = 0;
    /// A Wi-Fi Direct group rather than an access point.
    bool wifiDirect = false;
    /// On the 2.4 GHz band.
    bool wifi24g = false;
};

bool operator==(const Network& a, const Network& b);
bool operator!=(const Network& a, const Network& b);

/// Registers the record with Qt as "probe::Network" (once; any thread).
void registerNetworkType();

} // namespace qov::probe

Q_DECLARE_METATYPE(qov::probe::Network)
