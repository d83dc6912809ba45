/*
 * Drives the cast list against a fake Bluetooth stack, so that discovery, connection and firmware
 * answers are scripted. Each test builds a Rig, adds scripted casts to its stack and reports them
 * to the list, directly or through a real Search. Signal spies then show what the list announced.
 * Some results arrive only through the event loop, and the tests wait for those with
 * processUntil() before checking them.
 */
#include "gui/peripheral/Cast.h"

#include "core/testsupport/EventLoop.h"
#include "gui/bluetooth/cast/QuorvelCast.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/devices/Search.h"
#include "gui/bluetooth/fake/Cast.h"
#include "gui/bluetooth/tests/ProbeRig.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::peripheral {
namespace {

using qov::test::processUntil;

// Supplies the auto-connect input that the list's constructor takes as a property. The property
// needs an owner with a matching change signal, hence a small QObject, and that in turn is why the
// moc output is included at the end.
class AutoConnect : public QObject {
    Q_OBJECT

public:
    explicit AutoConnect(bool on) : value(this, &AutoConnect::changed, on) {}
    PropertyQt<bool> value;

signals:
    void changed(bool on);
};

// One scripted cast: the stack's peripheral, the script that answers for it, and the advertised id
// and serial that go with its discovery.
struct FakeCast {
    bluetooth::fake::Peripheral* peripheral;
    std::unique_ptr<bluetooth::fake::Cast> script;
    bluetooth::AdvInfo adv;
};

/// The cast list over a fake stack.
struct Rig {
    // The members are built in the order of their declaration, not of this list, so stack and
    // input must stay declared above casts, which takes both.
    explicit Rig(bool autoConnect = false, const QString& knownId = QString())
        : input(autoConnect), casts(input.value, knownId, nullptr, stack) {
        casts.onSsl(bluetooth::test::sharedIdentity());
        // add() returns references into this vector, and tests hold them across later calls.
        // Growing past the reserved eight would move the elements and leave those references
        // dangling. The largest test adds seven.
        found.reserve(8);
    }

    FakeCast& add(const char* address) {
        // The name ends in the last character of the 17-character address, so an address ending in
        // 01 gives QVCAST-1. Tests therefore need addresses that differ in the final digit to tell
        // names apart.
        const QBluetoothDeviceInfo info = bluetooth::fake::deviceInfo(
            QString::fromLatin1(address), QStringLiteral("QVCAST-") + address[16]);
        FakeCast c;
        c.peripheral = stack->add(info);
        c.peripheral->services = {bluetooth::test::dataExchangeScript()};
        c.script = std::make_unique<bluetooth::fake::Cast>(c.peripheral);
        c.adv = bluetooth::AdvInfo{bluetooth::deviceId(info), bluetooth::deviceSerial(info)};
        found.push_back(std::move(c));
        return found.back();
    }
    void discover(const FakeCast& c) { casts.onFound(c.peripheral->info, c.adv); }

    std::shared_ptr<bluetooth::fake::Stack> stack = std::make_shared<bluetooth::fake::Stack>();
    AutoConnect input;
    Cast casts;
    std::vector<FakeCast> found;
};

// The network a scanner would report, with different control and listen ports so that a test can
// tell which one was passed on.
probe::Network scannerNetwork(bool wifiDirect) {
    probe::Network n;
    n.ssid = "QOV-D";
    n.password = "scanner-pw";
    n.ipAddress = "192.168.1.1";
    n.controlPort = 5000;
    n.listenPort = 5828;
    n.wifiDirect = wifiDirect;
    return n;
}

TEST(Cast, FindsEachCastOnceAndConnectsTheKnownOneByItself) {
    Rig rig(true, "00:11:22:33:44:02");
    FakeCast& first = rig.add("00:11:22:33:44:01");
    FakeCast& known = rig.add("00:11:22:33:44:02");
    QSignalSpy connection(&rig.casts, &Peripheral::connectionChanged);
    QSignalSpy current(&rig.casts, &Peripheral::currentChanged);
    QSignalSpy added(&rig.casts, &Peripheral::addKnown);
    QSignalSpy firmware(&rig.casts, &Cast::castFirmwareKnown);

    rig.discover(first);
    // The same cast reported twice must leave one entry, and as its id is not the known one it
    // must not be connected either.
    rig.discover(first);
    EXPECT_EQ(rig.casts.count(), 1);
    EXPECT_EQ(connection.count(), 0);

    rig.discover(known);
    EXPECT_EQ(rig.casts.count(), 2);
    EXPECT_EQ(rig.casts.list(), QStringList({"QVCAST-1", "QVCAST-2"}));
    ASSERT_EQ(connection.count(), 1);
    // The value 2 is Connection::connecting. append() starts the connection inside the discover()
    // call, so the choice, the state and addKnown can all be checked before the event loop runs.
    EXPECT_EQ(connection.at(0).at(0).toInt(), 2);
    ASSERT_EQ(current.count(), 1);
    // The known cast was found second, so its index is 1.
    EXPECT_EQ(current.at(0).at(0).toInt(), 1);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toString(), "00:11:22:33:44:02");

    // The firmware versions come only once the event loop has run the fake connection. By then the
    // state must have moved from connecting to connected, which is 1.
    ASSERT_TRUE(processUntil([&] { return firmware.count() == 1; }));
    EXPECT_EQ(rig.casts.connection(), 1);
    EXPECT_EQ(firmware.at(0).at(0).toString(), "00:11:22:33:44:02");
    EXPECT_EQ(firmware.at(0).at(1).value<cast::Versions>().castVersion, "3.1.0");
    // The other cast must never have been asked to connect.
    EXPECT_EQ(first.peripheral->connectRequests, 0);
}

TEST(Cast, AChoiceOutOfRangeConnectsNothing) {
    Rig rig;
    rig.discover(rig.add("00:11:22:33:44:01"));
    QSignalSpy current(&rig.casts, &Peripheral::currentChanged);
    QSignalSpy removed(&rig.casts, &Peripheral::removeKnown);
    rig.casts.connectToDevice(5);
    // The list holds one cast, so index 5 is kept as the choice but reaches no device and raises
    // no signal.
    EXPECT_EQ(rig.casts.current(), 5);
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(rig.found[0].peripheral->connectRequests, 0);
    rig.casts.disconnectFromDevice();
    // Disconnecting resets the choice to -1 and announces it. No device stood at index 5, so
    // removeKnown stays silent and the state remains notConnected.
    EXPECT_EQ(rig.casts.current(), -1);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(rig.casts.connection(), 0);
}

TEST(Cast, ACompatibleCastIsGivenTheScannersNetwork) {
    Rig rig(true, "00:11:22:33:44:01");
    FakeCast& c = rig.add("00:11:22:33:44:01");
    c.script->knownNetworks = "QOV-D";
    // The scanner's network is given before the cast is found, so it is already there when the
    // firmware is declared compatible.
    rig.casts.onProbeNetworkChanged(scannerNetwork(true), probe::ConnectFor::control);
    QSignalSpy firmware(&rig.casts, &Cast::castFirmwareKnown);
    rig.discover(c);
    ASSERT_TRUE(processUntil([&] { return firmware.count() == 1; }));
    rig.casts.onCastFirmwareCompatible(c.adv.id);
    ASSERT_TRUE(processUntil([&] { return !c.script->listenText.isEmpty(); }));
    // The text carries the network name, password, address and listen port. The port must be 5828
    // and not the control port 5000.
    EXPECT_EQ(c.script->listenText, "P,QOV-D,scanner-pw,192.168.1.1,5828");

    bluetooth::test::LogLines log;
    // An id that is not in the list leaves only a warning in the log.
    rig.casts.onCastFirmwareCompatible("00:00:00:00:00:09");
    EXPECT_EQ(log.count("warn: Cast with id (00:00:00:00:00:09) not found."), 1);
}

TEST(Cast, UpdatesNeedAWayOnline) {
    Rig rig;
    FakeCast& c = rig.add("00:11:22:33:44:01");
    rig.discover(c);
    QSignalSpy forUpdate(&rig.casts, &Cast::wifiForUpdate);
    QSignalSpy offline(&rig.casts, &Cast::needOnlineToUpdate);

    // On the scanner's own Wi-Fi Direct group.
    rig.casts.onProbeNetworkChanged(scannerNetwork(true), probe::ConnectFor::control);
    // The computer is on the very network the scanner provides, so no update Wi-Fi counts as
    // available and an update request must ask for a way online instead.
    rig.casts.onWifiNetworkChanged("QOV-D");
    EXPECT_FALSE(rig.casts.updateWifiAvailable());
    EXPECT_EQ(forUpdate.count(), 0);
    rig.casts.onCastUpdateRequest(c.adv.id, QUrl("https://fw.example/c.bin"),
                                  "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(offline.count(), 1);

    // An empty name must not count as a way online either.
    rig.casts.onWifiNetworkChanged("");
    EXPECT_FALSE(rig.casts.updateWifiAvailable());
    EXPECT_EQ(forUpdate.count(), 0);

    // A network with another name does count, and its name is announced exactly once.
    rig.casts.onWifiNetworkChanged("HomeNet");
    EXPECT_TRUE(rig.casts.updateWifiAvailable());
    ASSERT_EQ(forUpdate.count(), 1);
    EXPECT_EQ(forUpdate.at(0).at(0).toString(), "HomeNet");
}

TEST(Cast, ATypedPasswordTravelsOnlyWithTheListenNetwork) {
    Rig rig;
    QSignalSpy listen(&rig.casts, &Cast::listenNetworkChanged);
    // This time the network is not a Wi-Fi Direct one. Setting it announces the listen network for
    // the first time.
    rig.casts.onProbeNetworkChanged(scannerNetwork(false), probe::ConnectFor::control);
    ASSERT_EQ(listen.count(), 1);
    rig.casts.onWifiNetworkChanged("QOV-D");
    rig.casts.ssidPassword("typed-pw");
    ASSERT_EQ(listen.count(), 2);
    // The typed password goes out with the signal, while the stored listen network keeps the
    // password the scanner gave.
    EXPECT_EQ(listen.at(1).at(0).value<probe::Network>().password, "typed-pw");
    EXPECT_EQ(rig.casts.listenNetwork().password, "scanner-pw");
    // Giving the same network again must not announce anything, so the count stays at two.
    rig.casts.onProbeNetworkChanged(scannerNetwork(false), probe::ConnectFor::control);
    EXPECT_EQ(listen.count(), 2);
}

TEST(Cast, CastsMissingFromAWholeScanAreForgottenUnlessLinkedOrChosen) {
    Rig rig;
    // Wired as the application wires discovery.
    bluetooth::Search search(nullptr, rig.stack);
    QObject::connect(&search, &bluetooth::Search::newCast, &rig.casts, &Cast::onFound);
    QObject::connect(&search, &bluetooth::Search::discoveryComplete, &rig.casts,
                     &Peripheral::onDiscoveryComplete);
    // Runs one whole scan that sees just the given casts. The agent is fetched after start(), and
    // finish() ends the scan, which triggers the pruning. A failed ASSERT in here leaves only the
    // lambda, not the test.
    const auto scan = [&](const std::vector<const FakeCast*>& seen) {
        ASSERT_TRUE(search.start());
        bluetooth::fake::Agent* agent = rig.stack->agents.back();
        for (const FakeCast* c : seen) {
            agent->discover(c->peripheral->info);
        }
        agent->finish();
    };
    const FakeCast& a = rig.add("00:11:22:33:44:01");
    const FakeCast& b = rig.add("00:11:22:33:44:02");
    const FakeCast& c = rig.add("00:11:22:33:44:03");
    const FakeCast& d = rig.add("00:11:22:33:44:04");
    scan({&a, &b, &c, &d});
    ASSERT_EQ(rig.casts.count(), 4);
    rig.casts.connectToDevice(2);              // the user's choice
    rig.casts.devices()[3]->connectToDevice(); // linked, not chosen

    bluetooth::test::LogLines log;
    QSignalSpy count(&rig.casts, &Peripheral::countChanged);
    QSignalSpy current(&rig.casts, &Peripheral::currentChanged);
    // Only the second cast is seen. The first is dropped, the third stays as the chosen one and
    // the fourth because of its link. One device before the choice went away, so its index moves
    // from 2 to 1.
    scan({&b});
    EXPECT_EQ(rig.casts.list(), QStringList({"QVCAST-2", "QVCAST-3", "QVCAST-4"}));
    EXPECT_EQ(rig.casts.cast(a.adv.id), nullptr);
    EXPECT_EQ(log.count("warn: Forgetting devices not seen in the last Bluetooth scan: 1"), 1);
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 3);
    // The choice follows its device to its new place.
    EXPECT_EQ(rig.casts.current(), 1);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 1);

    // A radio under a new address each scan leaves no device behind.
    for (const char* address : {"00:11:22:33:44:05", "00:11:22:33:44:06", "00:11:22:33:44:07"}) {
        scan({&rig.add(address)});
        // Each round adds one cast and drops one: first QVCAST-2, which is no longer seen, then
        // the newcomer of the round before. The chosen and the linked cast stay throughout.
        EXPECT_EQ(rig.casts.count(), 3) << address;
    }
    EXPECT_EQ(rig.casts.list(), QStringList({"QVCAST-3", "QVCAST-4", "QVCAST-7"}));

    // Once its link is down, an unchosen device goes too.
    ASSERT_TRUE(processUntil([&] { return rig.casts.devices()[1]->isReady(); }));
    ASSERT_TRUE(rig.casts.devices()[1]->disconnectFromDevice());
    ASSERT_TRUE(processUntil([&] { return !rig.casts.devices()[1]->hasLink(); }));
    // A scan that sees nothing drops everything but the chosen cast, which has moved to index 0.
    scan({});
    EXPECT_EQ(rig.casts.list(), QStringList({"QVCAST-3"}));
    EXPECT_EQ(rig.casts.current(), 0);
    EXPECT_EQ(rig.casts.cast(d.adv.id), nullptr);
}

} // namespace
} // namespace qov::peripheral

#include "CastTest.moc"
