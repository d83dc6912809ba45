/*
 * Follows the current network from the platform's answer to the decision made from it.
 * getCurrentNetwork cleans up the SSID a FakeHost gives, the polling controller passes changes on
 * through a report function, CurrentNetwork holds the last report and signals what changed, and
 * SmartDirect derives from the SSID and a force flag whether WiFi direct applies. The tests take
 * these stages one by one, feeding them from fakes, recorders and hand-set sources.
 */
#include "gui/wifi/Controller.h"
#include "gui/wifi/CurrentNetwork.h"
#include "gui/wifi/SmartDirect.h"

#include "core/testsupport/EventLoop.h"
#include "core/thread/DroppedCalls.h"
#include "gui/system/testing/FakeHost.h"
#include "gui/system/testing/Sources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace qov::wifi {
namespace {

using test::FakeHost;
using test::LogCapture;

struct Reports {
    struct Entry {
        QString ssid;
        long id;
        bool canRead;
    };
    std::vector<Entry> entries;
    // The function writes through this, so the Reports must stay in place and outlive the
    // controller that holds it; the tests declare it before the controller.
    Report report() {
        return [this](const QString& ssid, long id, bool canRead) {
            entries.push_back({ssid, id, canRead});
        };
    }
};

TEST(WifiController, ReadsTheSsidWithoutQuotesOrPlaceholders) {
    struct Case {
        QString answer;
        QString expected;
    };
    // Quotes go only as a pair with something between them: "x" becomes x, while "" and a lone
    // opening quote stay as they are. The unknown-SSID placeholder gives an empty name with or
    // without quotes.
    const std::vector<Case> cases = {
        {"\"Clinic\"", "Clinic"},
        {"Clinic", "Clinic"},
        {"\"\"", "\"\""},
        {"\"x\"", "x"},
        {"\"a", "\"a"},
        {"<unknown ssid>", ""},
        {"\"<unknown ssid>\"", ""},
        {"0x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        FakeHost host;
        host.ssid = c.answer;
        EXPECT_EQ(getCurrentNetwork(host, 7), c.expected);
    }
}

TEST(WifiController, NetworkIdZeroAsksNothingOnNewPlatforms) {
    FakeHost host;
    host.ssid = QString("Clinic");
    EXPECT_EQ(getCurrentNetwork(host, 0), "");
    EXPECT_FALSE(host.calls().contains("currentSSID"));
    // With sdk 19 the id is 0 without the host being asked, so 0 says nothing about the connection
    // there and the SSID is read all the same.
    host.sdk = 19;
    EXPECT_EQ(currentNetworkID(host), 0);
    EXPECT_FALSE(host.calls().contains("currentNetworkID"));
    EXPECT_EQ(getCurrentNetwork(host, 0), "Clinic");
}

TEST(WifiController, AMissingAnswerIsLoggedAndEmpty) {
    FakeHost host;
    // No answer at all, unlike the empty string in the table above; the caller gets an empty name
    // either way, here with one error in the log.
    host.ssid = boost::none;
    LogCapture errors(log::Level::error);
    EXPECT_EQ(getCurrentNetwork(host, 3), "");
    EXPECT_EQ(errors.texts(), QStringList{"Unable to get SSID"});
}

TEST(WifiController, ReportsAtOnceThenOnlyChanges) {
    auto host = std::make_shared<FakeHost>();
    host->networkId = 5;
    host->ssid = QString("\"Clinic\"");
    Reports reports;
    // The first report is made inside this call, before any event is processed, so its receiver
    // must be ready by then.
    auto controller = makePollingController(host, reports.report(), std::chrono::milliseconds(1));
    ASSERT_EQ(reports.entries.size(), 1u);
    EXPECT_EQ(reports.entries[0].ssid, "Clinic");
    EXPECT_EQ(reports.entries[0].id, 5);
    EXPECT_TRUE(reports.entries[0].canRead);

    // Ticks that find the same network report nothing.
    host->clearCalls();
    // Waits for three reads of the SSID rather than for a length of time, so the controller has
    // had its chances to repeat itself before the count is checked.
    ASSERT_TRUE(test::processUntil([&] { return host->calls().count("currentSSID") >= 3; }));
    EXPECT_EQ(reports.entries.size(), 1u);

    host->networkId = 6; // a new id alone is a change
    ASSERT_TRUE(test::processUntil([&] { return reports.entries.size() == 2; }));
    EXPECT_EQ(reports.entries[1].ssid, "Clinic");
    EXPECT_EQ(reports.entries[1].id, 6);
}

TEST(WifiController, TheLinuxStandInReportsOnceWithoutAReadableSsid) {
    Reports reports;
    auto controller = makeController(reports.report());
    ASSERT_EQ(reports.entries.size(), 1u);
    EXPECT_EQ(reports.entries[0].ssid, "");
    EXPECT_EQ(reports.entries[0].id, 0);
    EXPECT_FALSE(reports.entries[0].canRead);
    controller->setPollingPeriod(500);
}

// Notes the polling periods asked for. The list belongs to the test and is held by reference,
// because the controller itself is handed over to CurrentNetwork.
class RecordingController : public Controller {
public:
    explicit RecordingController(std::vector<unsigned>& periods) : periods_(periods) {}
    void setPollingPeriod(unsigned milliseconds) override { periods_.push_back(milliseconds); }

private:
    std::vector<unsigned>& periods_;
};

TEST(CurrentNetworkTest, HoldsTheFirstReportAndFollowsLaterOnes) {
    std::vector<unsigned> periods;
    Report report;
    // The factory keeps a copy of the report function for later and calls it at once, while
    // CurrentNetwork is still being constructed; that first report has to be held although nobody
    // can be connected yet.
    CurrentNetwork network([&](Report r) {
        report = r;
        r("Clinic", 4, true);
        return std::make_unique<RecordingController>(periods);
    });
    EXPECT_EQ(network.currentNetwork().get<0>(), "Clinic");
    EXPECT_EQ(network.currentNetwork().get<1>(), 4);
    QSignalSpy networks(&network, &CurrentNetwork::currentNetworkChanged);
    QSignalSpy readable(&network, &CurrentNetwork::canReadSSIDChanged);
    report("Clinic", 4, true);
    EXPECT_EQ(networks.count(), 0);
    report("Clinic", 9, false);
    EXPECT_EQ(networks.count(), 1);
    EXPECT_EQ(networks.at(0).at(1).value<std::int64_t>(), 9);
    EXPECT_EQ(readable.count(), 1);

    LogCapture info(log::Level::info);
    network.setSwitchToProbeWiFi(true);
    network.setSwitchToProbeWiFi(false);
    // Exactly two entries: building the network asked for no period, waiting gives 500 and the end
    // of waiting 3000.
    EXPECT_EQ(periods, (std::vector<unsigned>{500, 3000}));
    EXPECT_EQ(info.texts(),
              (QStringList{"Setting WiFi polling period to 500ms because app is now waiting for "
                           "device to join WiFi direct network",
                           "Setting WiFi polling period to 3000ms because app is no longer "
                           "waiting for device to join WiFi direct network"}));
}

TEST(CurrentNetworkTest, AReportAfterDestructionReachesNobody) {
    std::vector<unsigned> periods;
    Report report;
    {
        CurrentNetwork network([&](Report r) {
            report = r;
            return std::make_unique<RecordingController>(periods);
        });
        // The same report function reaches the network while it lives...
        QSignalSpy networks(&network, &CurrentNetwork::currentNetworkChanged);
        report("Clinic", 2, true);
        ASSERT_EQ(networks.count(), 1);
    }
    // ...and, kept by the platform after it went, must not touch it.
    const unsigned dropped = qov::detail::droppedCalls<CurrentNetwork>.load();
    report("late", 1, true);
    // Compared with the count read just before, because the counter belongs to the type and not to
    // one object, and other tests may have raised it.
    EXPECT_EQ(qov::detail::droppedCalls<CurrentNetwork>.load(), dropped + 1);
}

TEST(SmartDirectTest, ChoosesWifiDirectByForceEmptyOrDirectPrefix) {
    struct Case {
        QString ssid;
        bool force;
        bool expected;
    };
    // The prefix is case-sensitive and takes in the dash, so DIRECT alone is not enough. An empty
    // SSID counts as direct, and force wins over a name that does not fit.
    const std::vector<Case> cases = {
        {"DIRECT-ab-Scanner", false, true},
        {"direct-ab-Scanner", false, false},
        {"Clinic", false, false},
        {"", false, true},
        {"Clinic", true, true},
        {"DIRECT", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid.toStdString());
        test::NetworkSource network(c.ssid, 1);
        test::BoolSource force(c.force);
        SmartDirect direct(network.value, force.value);
        EXPECT_EQ(direct.wifiDirect().get(), c.expected);
    }
}

TEST(SmartDirectTest, ReevaluatesOnlyOnChanges) {
    test::NetworkSource network("Clinic", 1);
    test::BoolSource force(false);
    SmartDirect direct(network.value, force.value);
    QSignalSpy changes(&direct, &SmartDirect::wifiDirectChanged);
    QSignalSpy forcing(&direct, &SmartDirect::forcingWifiDirect);
    network.value.set("Clinic", 2); // a new id alone
    EXPECT_EQ(changes.count(), 0);
    network.value.set("DIRECT-x", 2);
    EXPECT_EQ(changes.count(), 1);
    network.value.set("Clinic", 2);
    EXPECT_EQ(changes.count(), 2);

    direct.forceWifiDirectToResolve();
    EXPECT_TRUE(direct.wifiDirect().get());
    direct.forceWifiDirectToResolve(); // already forced: only the signal
    // Two changes came from the names above and one from the first force; the forcing signal comes
    // with both calls.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(forcing.count(), 2);
    // The source starts at false, so it goes to true first to have something to fall from. With
    // the force gone, the name Clinic decides again.
    force.value.set(true);
    force.value.set(false); // undoes the force
    EXPECT_FALSE(direct.wifiDirect().get());
}

} // namespace
} // namespace qov::wifi
