/*
 * Drives a Manager from two hand-set sources, the current network and whether its SSID can be
 * read, and checks its signals and getters. Events turns the signals into lines of text as they
 * arrive, so an expected list pins their order as well as their content. Each test builds the
 * sources, then the manager over them; where Events is attached, recording begins there, and
 * take() splits the record into steps.
 */
#include "gui/wifi/Manager.h"

#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QObject>

#include <gtest/gtest.h>

namespace qov::wifi {
namespace {

using test::BoolSource;
using test::NetworkSource;

/// The connect signals and the other announcements, as text in order.
struct Events {
    // The connections name no receiver object, so they last as long as the manager and write
    // through this: an Events must stay where it was built and be alive when the manager signals.
    explicit Events(Manager& m) {
        QObject::connect(&m, &Manager::connectControl,
                         [this](QString ip, std::uint16_t port, std::int64_t id) {
                             list << QString("control %1:%2 #%3").arg(ip).arg(port).arg(id);
                         });
        QObject::connect(&m, &Manager::connectListen,
                         [this](QString ip, std::uint16_t port, std::int64_t id) {
                             list << QString("listen %1:%2 #%3").arg(ip).arg(port).arg(id);
                         });
        QObject::connect(&m, &Manager::listenInfoChanged, [this](QString ip, int port) {
            list << QString("info %1:%2").arg(ip).arg(port);
        });
        QObject::connect(&m, &Manager::probeNetworkSettingsChanged,
                         [this](QString ssid, QString, bool direct) {
                             list << QString("settings %1 %2").arg(ssid).arg(direct);
                         });
        QObject::connect(&m, &Manager::switchToProbeWiFiChanged,
                         [this](bool on) { list << QString("switch %1").arg(on); });
        QObject::connect(&m, &Manager::probeNetworkChanged,
                         [this](QString ssid) { list << "ssid " + ssid; });
        QObject::connect(&m, &Manager::ssidReadWarningChanged,
                         [this](bool on) { list << QString("warning %1").arg(on); });
        QObject::connect(&m, &Manager::isOnlineChanged,
                         [this](bool on) { list << QString("online %1").arg(on); });
    }
    QStringList take() { return std::exchange(list, {}); }
    QStringList list;
};

// Of the two ports, 5000 turns up in the control lines and 5828 in the info and listen lines.
const probe::Network scanner{"DIRECT-scan", "pw", "192.168.5.1", "6",  "aa:bb",
                             5000,          5828, true,          false};

TEST(ManagerTest, AListenNetworkConnectsForListening) {
    NetworkSource network("Clinic", 7);
    BoolSource canRead(true);
    Manager manager(network.value, canRead.value);
    Events events(manager);
    probe::Network listen = scanner;
    listen.ssid = "Clinic";
    listen.wifiDirect = false;
    manager.onProbeNetworkChanged(listen, probe::ConnectFor::listen);
    // The idle side is announced too: control comes first with an empty address, port 0 and id 0,
    // then listen with 7, the id set in the source.
    EXPECT_EQ(events.take(),
              (QStringList{"ssid Clinic", "settings Clinic 1", "info 192.168.5.1:5828",
                           "control :0 #0", "listen 192.168.5.1:5828 #7"}));
    EXPECT_EQ(manager.probePassword(), "pw");
    EXPECT_EQ(manager.listenPort(), 5828);
}

TEST(ManagerTest, PausingAndLeavingTheNetworkDropTheConnection) {
    NetworkSource network("DIRECT-scan", 7);
    BoolSource canRead(true);
    Manager manager(network.value, canRead.value);
    manager.onProbeNetworkChanged(scanner, probe::ConnectFor::control);
    Events events(manager);

    manager.setConnectionPaused(true);
    // Pausing empties the address and port, but the control line keeps network id 7; the idle
    // listen side shows 0.
    EXPECT_EQ(events.take(), (QStringList{"info :0", "control :0 #7", "listen :0 #0"}));
    manager.setConnectionPaused(false);
    EXPECT_EQ(events.take(), (QStringList{"info 192.168.5.1:5828", "control 192.168.5.1:5000 #7",
                                          "listen :0 #0"}));

    // The id in the control line follows the source from 7 to 8 even with no address to connect
    // to. The online and switch lines come before the connection is dropped.
    network.value.set("Clinic", 8);
    EXPECT_EQ(events.take(),
              (QStringList{"online 1", "switch 1", "info :0", "control :0 #8", "listen :0 #0"}));
    EXPECT_TRUE(manager.switchToProbeWiFi());
}

TEST(ManagerTest, ARepeatedNetworkOnlyRepeatsTheSettings) {
    NetworkSource network("DIRECT-scan", 7);
    BoolSource canRead(true);
    Manager manager(network.value, canRead.value);
    manager.onProbeNetworkChanged(scanner, probe::ConnectFor::control);
    Events events(manager);
    // Same network and same mode: no info, control or listen line follows, so receivers are not
    // told to connect again.
    manager.onProbeNetworkChanged(scanner, probe::ConnectFor::control);
    EXPECT_EQ(events.take(), QStringList{"settings DIRECT-scan 1"});
}

TEST(ManagerTest, AnUnreadableSsidWarnsUnlessSuppressedAndWaitsForTheNextDecision) {
    NetworkSource network("Clinic", 7);
    BoolSource canRead(true);
    Manager manager(network.value, canRead.value);
    Events events(manager);
    // The list holds the warning and nothing else, so losing the SSID by itself neither touches
    // the connection nor changes the online state.
    canRead.value.set(false);
    EXPECT_EQ(events.take(), QStringList{"warning 1"});
    EXPECT_TRUE(manager.isOnline());
    manager.suppressSsidReadWarning();
    EXPECT_EQ(events.take(), QStringList{"warning 0"});
    manager.restoreSsidReadWarning();
    EXPECT_EQ(events.take(), QStringList{"warning 1"});
    // Unreadable: taken to be on the right network.
    manager.onProbeNetworkChanged(scanner, probe::ConnectFor::control);
    EXPECT_TRUE(events.take().contains("control 192.168.5.1:5000 #7"));
    EXPECT_TRUE(manager.isOnline());
    EXPECT_FALSE(manager.switchToProbeWiFi());
}

TEST(ManagerTest, OnlineMeansOnANetworkOtherThanTheScannersDirectGroup) {
    struct Case {
        QString ssid;
        bool canRead;
        bool direct;
        bool online;
    };
    // An empty SSID counts as offline in the row where it can be read and as online in the row
    // where it cannot. DIRECT-scan is offline only with wifiDirect set; the same name without it
    // is online.
    const std::vector<Case> cases = {
        {"DIRECT-scan", true, true, false}, {"Clinic", true, true, true},
        {"", true, false, false},           {"", false, true, true},
        {"DIRECT-scan", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid.toStdString());
        NetworkSource network(c.ssid, 1);
        BoolSource canRead(c.canRead);
        Manager manager(network.value, canRead.value);
        probe::Network n = scanner;
        n.wifiDirect = c.direct;
        manager.onProbeNetworkChanged(n, probe::ConnectFor::control);
        EXPECT_EQ(manager.isOnline(), c.online);
    }
}

} // namespace
} // namespace qov::wifi

namespace qov::wifi {
namespace {

TEST(ManagerTest, TakesTheScannerNetworkThroughAQueuedConnectionByName) {
    NetworkSource network("Clinic", 7);
    BoolSource canRead(false);
    Manager manager(network.value, canRead.value);
    // The slot is found by its name and by the type names spelled in Q_ARG, so a mismatch with the
    // declaration shows at run time, as a false result, and not when compiling.
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "onProbeNetworkChanged", Qt::QueuedConnection,
                                          Q_ARG(probe::Network, scanner),
                                          Q_ARG(probe::ConnectFor, probe::ConnectFor::control)));
    // Still empty, because a queued call waits for the event loop, which drainEvents() runs.
    EXPECT_EQ(manager.probeNetwork(), "");
    test::drainEvents();
    EXPECT_EQ(manager.probeNetwork(), "DIRECT-scan");
    EXPECT_EQ(manager.ipAddress(), "192.168.5.1");
}

} // namespace
} // namespace qov::wifi
