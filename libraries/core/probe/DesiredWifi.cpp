/*
 * Compares wishes and matches them against reports; the password counts for equality but not for a
 * match.
 */
#include "core/probe/DesiredWifi.h"

#include "core/probe/ChannelChoice.h"

namespace qov::probe {

bool operator==(const DesiredWifi& a, const DesiredWifi& b) {
    return a.wifiDirect == b.wifiDirect && a.wifi24g == b.wifi24g && a.ssid == b.ssid &&
           a.password == b.password;
}

bool operator!=(const DesiredWifi& a, const DesiredWifi& b) {
    return !(a == b);
}

bool networkMatches(const DesiredWifi& desired, const std::optional<NetworkReport>& report) {
    if (!report) {
        return false;
    }
    if (!desired.wifiDirect) {
        return !report->wifiDirect && report->ssid == desired.ssid;
    }
    // The SSID is ignored here. Channel "36" or an empty channel counts as not 2.4 GHz.
    return report->wifiDirect && desired.wifi24g == is24GHzChoice(report->channel);
}

} // namespace qov::probe
