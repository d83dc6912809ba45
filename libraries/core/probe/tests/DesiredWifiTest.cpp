/*
 * Checks when a reported network satisfies a desired one, and how demo and test serials are
 * recognised. The network cases pair three wishes with reports built by one helper, so kind, name
 * and channel are the inputs that vary.
 */
#include "core/probe/DesiredWifi.h"
#include "core/probe/Serials.h"

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

// Sets just the fields these cases vary; the others keep their defaults.
NetworkReport report(bool wifiDirect, const char* ssid, const char* channel) {
    NetworkReport r;
    r.wifiDirect = wifiDirect;
    r.ssid = QString::fromLatin1(ssid);
    r.channel = QString::fromLatin1(channel);
    return r;
}

TEST(NetworkMatches, ComparesTheFieldsOfTheDesiredKind) {
    // The first flag asks for Wi-Fi Direct, the second for 2.4 GHz. direct24 also names "home" yet
    // matches "QOV-X", because the name counts for a router network and the band for a direct one.
    const DesiredWifi router{false, false, "home", "pw"};
    const DesiredWifi direct24{true, true, "home", ""};
    const DesiredWifi direct5{true, false, "", ""};
    const struct {
        DesiredWifi desired;
        NetworkReport report;
        bool matches;
    } cases[] = {
        {router, report(false, "home", "36"), true},
        {router, report(false, "other", "36"), false},
        {router, report(true, "home", "36"), false}, // right name, wrong kind
        {direct24, report(true, "QOV-X", "11"), true},
        {direct24, report(true, "QOV-X", "pref2"), true},
        {direct24, report(true, "QOV-X", "36"), false},
        {direct24, report(false, "home", "11"), false},
        {direct5, report(true, "QOV-X", "pref5"), true},
        {direct5, report(true, "QOV-X", "1"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(networkMatches(c.desired, c.report), c.matches)
            << c.report.ssid.toStdString() << " " << c.report.channel.toStdString();
    }
    // An absent report matches nothing, not even a default wish whose fields are all empty.
    EXPECT_FALSE(networkMatches(router, std::nullopt));
    EXPECT_FALSE(networkMatches(DesiredWifi{}, std::nullopt));
}

TEST(Serials, DemoAndTestMarkersAreCaseSensitive) {
    EXPECT_TRUE(isDemoSerial("L7-QUORVELDEMO-1"));
    EXPECT_FALSE(isDemoSerial("quorveldemo"));
    EXPECT_FALSE(isDemoSerial(""));
    EXPECT_TRUE(isTestSerial("10.0.0.7|x"));
    EXPECT_TRUE(isTestSerial("|"));
    EXPECT_FALSE(isTestSerial("SN1234"));
}

} // namespace
} // namespace qov::probe
