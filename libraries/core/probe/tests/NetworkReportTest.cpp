/*
 * Covers both directions of the probe's network text: parsing a comma-separated report into
 * fields, and building the request strings. Reports are checked for defaults, bad numbers,
 * additional lines and inputs that give no result; requests are checked for the texts that cannot
 * be sent.
 */
#include "core/probe/NetworkReport.h"

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

TEST(NetworkReport, FieldsAndDefaultPorts) {
    // Holds the fields that vary between the texts; the multi-line report below checks the
    // remaining ones.
    struct Case {
        const char* text;
        bool wifiDirect;
        std::uint16_t control;
        std::uint16_t listen;
        std::uint32_t availability;
        const char* mac;
    };
    // Five fields are enough, and absent ports become 5000 and 5828. The lower-case "w" is not
    // taken for "W" and reads as Wi-Fi Direct. 70000 does not fit 16 bits and reads as 0.
    const Case cases[] = {
        {"W,ward,10.0.0.9,pw,6", false, 5000, 5828, 0, ""},
        {"W,ward,10.0.0.9,pw,6,6000", false, 6000, 5828, 0, ""},
        {"P,DIRECT-x,192.168.49.1,pw,pref5,5001,5829,1", true, 5001, 5829, 1, ""},
        {"w,ward,,pw,11,5000,5828,0,aa:bb,extra,ignored", true, 5000, 5828, 0, "aa:bb"},
        // A port that is not a number reads as 0, not as the default.
        {"W,ward,10.0.0.9,pw,6,port,70000", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parseNetworkReport(QString::fromLatin1(c.text));
        // Stops the test here when there is no report, because the lines below dereference it.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->wifiDirect, c.wifiDirect);
        EXPECT_EQ(r->ssid.isEmpty(), false);
        EXPECT_EQ(r->controlPort, c.control);
        EXPECT_EQ(r->listenPort, c.listen);
        EXPECT_EQ(static_cast<std::uint32_t>(r->availability), c.availability);
        EXPECT_EQ(r->macAddress, QString::fromLatin1(c.mac));
    }
    // The first line holds the fields, of which "x" is the tenth and "y" is dropped; the second
    // lists known networks and the last is kept whole.
    const auto full = parseNetworkReport("W,ward,10.0.0.9,pw,6,5000,5828,2,aa:bb,x,y\nn1,n2\nlast");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ssid, "ward");
    EXPECT_EQ(full->ipAddress, "10.0.0.9");
    EXPECT_EQ(full->password, "pw");
    EXPECT_EQ(full->channel, "6");
    EXPECT_EQ(full->extra, "x");
    EXPECT_EQ(full->knownNetworks, (QStringList{"n1", "n2"}));
    EXPECT_EQ(full->lastLine, "last");
}

TEST(NetworkReport, NoReportAndTheNoNetworkMarker) {
    EXPECT_FALSE(parseNetworkReport(""));
    EXPECT_FALSE(parseNetworkReport("W,ward,10.0.0.9,pw"));
    // A second line does not make up for a first line with just four fields.
    EXPECT_FALSE(parseNetworkReport("W,ward,10.0.0.9,pw\nn1,n2"));

    // The marker still counts as a report, so the known networks are available, but its ports are
    // 0 and not the defaults.
    const auto none = parseNetworkReport("QOV-NO-NETWORK\nhome,ward");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->wifiDirect);
    EXPECT_TRUE(none->ssid.isEmpty());
    EXPECT_EQ(none->controlPort, 0);
    EXPECT_EQ(none->listenPort, 0);
    EXPECT_EQ(none->knownNetworks, (QStringList{"home", "ward"}));
}

TEST(NetworkReport, RequestTexts) {
    EXPECT_EQ(wifiDirectRequest("pref5"), "p2pRequest,pref5");
    // An empty password sends the bare name without a trailing comma.
    EXPECT_EQ(networkRequest("ward", ""), "ward");
    EXPECT_EQ(networkRequest("ward", "secret"), "ward,secret");
    // Texts the comma-separated form cannot carry give nothing to send.
    EXPECT_EQ(networkRequest("ward,5", "secret"), "");
    // A comma or line break inside a value would be read as a separator, so the whole request is
    // withheld.
    EXPECT_EQ(networkRequest("ward", "se,cret"), "");
    EXPECT_EQ(networkRequest("ward", "se\ncret"), "");
    EXPECT_EQ(networkRequest("wa\nrd", ""), "");
    EXPECT_EQ(wifiTestRequest(6, 20, 15, 54, 1, 10, 0, "aa:bb"), "6,20,15,54,1,10,0,aa:bb");
    EXPECT_EQ(joinPair("a", "b"), "a,b");
    // Unlike networkRequest, joinPair needs both halves and gives an empty text when either is
    // missing.
    EXPECT_EQ(joinPair("a", ""), "");
    EXPECT_EQ(joinPair("", "b"), "");
}

} // namespace
} // namespace qov::probe
