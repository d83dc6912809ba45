#pragma once

// The Wi-Fi network the user wants a scanner on, and whether a scanner's report matches it.

#include "core/probe/NetworkReport.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace qov::probe {

struct DesiredWifi {
    /// The scanner should offer its own Wi-Fi Direct group.
    bool wifiDirect = false;
    /// Prefer the 2.4 GHz band.
    bool wifi24g = false;
    /// The router network to join when not on Wi-Fi Direct.
    QString ssid;
    /// That network's password; possibly empty.
    QString password;
};

bool operator==(const DesiredWifi& a, const DesiredWifi& b);
bool operator!=(const DesiredWifi& a, const DesiredWifi& b);

/// A router network: the scanner is not on Wi-Fi Direct and on the desired SSID. Wi-Fi
/// Direct: the scanner is on it and its band is the desired one. No report never matches.
bool networkMatches(const DesiredWifi& desired, const std::optional<NetworkReport>& report);

} // namespace qov::probe

Q_DECLARE_METATYPE(qov::probe::DesiredWifi)
