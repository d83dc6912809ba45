/*
 * Exercises the texts that carry network and update data to a cast, then the cast device itself
 * over a fake Bluetooth stack. The device tests share a route: CastRig puts a scripted cast behind
 * a fake peripheral, `handshake` brings the device to handshakeComplete, and the test then calls
 * the device or lets the script send a packet. Packets travel through the event loop, so their
 * results are awaited with `processUntil`, while refusals that the device reports inside the call
 * are checked at once.
 */
#include "gui/bluetooth/cast/QuorvelCast.h"

#include "gui/bluetooth/fake/Cast.h"
#include "gui/bluetooth/tests/ProbeRig.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;
using test::LogLines;

TEST(CastTexts, ListenAndUpdateTextsReadBack) {
    probe::Network n;
    n.ssid = "QOV-D";
    n.password = "pw123456";
    n.ipAddress = "192.168.1.1";
    n.listenPort = 5828;
    n.wifiDirect = true;
    EXPECT_EQ(cast::listenNetworkText(n), "P,QOV-D,pw123456,192.168.1.1,5828");
    EXPECT_TRUE(cast::parseListenNetwork(cast::listenNetworkText(n)) == n);
    n.wifiDirect = false;
    EXPECT_EQ(cast::listenNetworkText(n).left(2), "W,");

    // In turn: four fields instead of five, a port that is no number, a port above 65535, and an
    // empty text.
    for (const char* bad : {"W,a,b,c", "W,a,b,c,port", "W,a,b,c,70000", ""}) {
        EXPECT_FALSE(cast::parseListenNetwork(bad)) << bad;
    }

    const cast::UpdateNetwork u{"net", "secret12", "https://fw.example/p.bin",
                                "0123456789abcdef0123456789abcdef"};
    // The text puts the checksum ahead of the URL, unlike the struct, and starts the URL on its
    // own line.
    const QString text = cast::updateNetworkText(u);
    EXPECT_EQ(text, "net,secret12,0123456789abcdef0123456789abcdef\nhttps://fw.example/p.bin");
    const auto back = cast::parseUpdateNetwork(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, u.url);
    EXPECT_EQ(back->md5, u.md5);
    // The first has no URL line, the second no checksum field.
    EXPECT_FALSE(cast::parseUpdateNetwork("net,pw,md5"));
    EXPECT_FALSE(cast::parseUpdateNetwork("net,pw\nurl"));
}

TEST(CastTexts, OnlyHttpsDownloadsWithAFullChecksumAreValid) {
    // Both letter cases occur, so the valid row also proves that upper-case digits pass.
    const QString md5 = "0123456789abcdef0123456789ABCDEF";
    const struct {
        const char* url;
        QString md5;
        bool valid;
    } cases[] = {
        {"https://fw.example/p.bin", md5, true},
        {"http://fw.example/p.bin", md5, false},
        {"https:///p.bin", md5, false},
        {"file:///etc/passwd", md5, false},
        {"not a url", md5, false},
        {"https://fw.example/p.bin", md5.left(31), false},
        {"https://fw.example/p.bin", md5.left(31) + "g", false},
        // 32 digits and a line feed would add a line to the text sent to the cast.
        {"https://fw.example/p.bin", md5 + "\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cast::isValidUpdateSource(c.url, c.md5), c.valid) << c.url;
    }
}

/// A cast device on a fake peripheral with a scripted cast behind it.
struct CastRig {
    // Members are destroyed in reverse: the device goes first, then the script, and the rig's hold
    // on the stack last.
    std::shared_ptr<fake::Stack> stack = std::make_shared<fake::Stack>();
    fake::Peripheral* peripheral;
    std::unique_ptr<fake::Cast> script;
    std::unique_ptr<QuorvelCast> cast;

    CastRig() {
        const QBluetoothDeviceInfo info =
            fake::deviceInfo(QStringLiteral("00:11:22:33:44:77"), QStringLiteral("QVCAST-7"));
        peripheral = stack->add(info);
        peripheral->services = {test::dataExchangeScript()};
        script = std::make_unique<fake::Cast>(peripheral);
        cast = std::make_unique<QuorvelCast>(test::sharedIdentity(), info, nullptr, stack);
    }

    /// Connects and runs the handshake to its end.
    bool handshake() {
        // Watches before the connect, so an early signal is counted. The chain below stops at the
        // first step that fails, so the handshake is requested only once the device is ready.
        QSignalSpy ready(cast.get(), &QuorvelCast::deviceReady);
        return cast->connectToDevice() && processUntil([&] { return ready.count() == 1; }) &&
               cast->castState() == CastState::ready && cast->initiateHandshake() &&
               processUntil([&] { return cast->castState() == CastState::handshakeComplete; });
    }
};

TEST(QuorvelCast, HandshakeLearnsTheVersionsAndKnownNetworks) {
    CastRig rig;
    QSignalSpy states(rig.cast.get(), &QuorvelCast::newState);
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(states.count(), 3); // ready, handshaking, complete
    EXPECT_EQ(rig.cast->versions(), (cast::Versions{"3.1.0", "1.4.2", "2.4.2"}));
    EXPECT_EQ(rig.cast->knownNetworks(), QStringList({"HomeNet", "Clinic"}));
    EXPECT_TRUE(rig.cast->isKnownNetwork("HomeNet"));
    EXPECT_FALSE(rig.cast->isKnownNetwork("homenet"));

    rig.peripheral->answersDisconnect = true;
    rig.cast->disconnectFromDevice();
    ASSERT_TRUE(processUntil([&] { return rig.cast->castState() == CastState::disconnected; }));
}

probe::Network listenNetwork(const char* ssid, const QString& password) {
    probe::Network n;
    n.ssid = ssid;
    n.password = password;
    n.ipAddress = "192.168.1.1";
    n.listenPort = 5828;
    n.wifiDirect = true;
    return n;
}

TEST(QuorvelCast, SendsTheListenNetworkOnlyWithAUsablePassword) {
    // The rows stand on both sides of the limits: 7 characters are refused and 8 sent, 63 sent and
    // 64 refused. An empty password passes for HomeNet alone, which the handshake reported as
    // known.
    const struct {
        const char* ssid;
        QString password;
        bool sent;
    } cases[] = {
        {"Other", QString(7, 'p'), false}, {"Other", QString(8, 'p'), true},
        {"Other", QString(63, 'p'), true}, {"Other", QString(64, 'p'), false},
        {"HomeNet", QString(), true},      {"Other", QString(), false},
        {"homenet", QString(), false}, // known names match exactly
    };
    for (const auto& c : cases) {
        // A fresh rig per row keeps one row's listening state and received text out of the next.
        CastRig rig;
        ASSERT_TRUE(rig.handshake());
        QSignalSpy needed(rig.cast.get(), &QuorvelCast::passwordNeeded);
        // This first call must have no effect: had it asked for a password, the refused rows would
        // count 2 requests instead of 1.
        rig.cast->onListenNetwork(listenNetwork(c.ssid, c.password)); // not listening yet
        rig.cast->setListening();
        rig.cast->onListenNetwork(listenNetwork(c.ssid, c.password));
        if (c.sent) {
            ASSERT_TRUE(processUntil([&] { return !rig.script->listenText.isEmpty(); }));
            EXPECT_EQ(rig.script->listenText,
                      QString("P,%1,%2,192.168.1.1,5828").arg(c.ssid, c.password));
            EXPECT_EQ(needed.count(), 0);
        } else {
            ASSERT_EQ(needed.count(), 1) << c.ssid << " " << c.password.size();
            EXPECT_EQ(needed.at(0).at(0).toString(), c.ssid);
        }
    }
}

TEST(QuorvelCast, RefusesNetworksAndUpdatesItCannotCarrySafely) {
    LogLines log;
    CastRig rig;
    ASSERT_TRUE(rig.handshake());
    rig.cast->setListening();
    // The comma separates fields, so `a,b` would read as two of them; the empty name is refused as
    // well.
    rig.cast->onListenNetwork(listenNetwork("a,b", "password1"));
    rig.cast->onListenNetwork(listenNetwork("", "password1"));
    EXPECT_EQ(log.count("error: Cast received invalid network info"), 2);

    // The first source fails on its scheme, the second on a checksum of 16 digits instead of 32;
    // the network itself is a known one both times.
    rig.cast->setUpdateInfo(QUrl("http://fw.example/p.bin"), "0123456789abcdef0123456789abcdef");
    rig.cast->onFwUpdateNetwork("HomeNet", "password1");
    rig.cast->setUpdateInfo(QUrl("https://fw.example/p.bin"), "0123456789abcdef");
    rig.cast->onFwUpdateNetwork("HomeNet", "password1");
    EXPECT_EQ(log.count("error: Cast has invalid update info, ssid: HomeNet"), 2);
    // A refusal logs the network name, and its password must stay out of the log.
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.find("password1"), std::string::npos) << line;
    }
    // Lets pending packets arrive first; without it the texts could be empty just because nothing
    // had been delivered yet.
    qov::test::drainEvents();
    EXPECT_TRUE(rig.script->listenText.isEmpty());
    EXPECT_TRUE(rig.script->updateText.isEmpty());
}

TEST(QuorvelCast, SendsAFirmwareUpdateNetwork) {
    CastRig rig;
    ASSERT_TRUE(rig.handshake());
    rig.cast->setUpdateInfo(QUrl("https://fw.example/p.bin"), "0123456789abcdef0123456789abcdef");
    QSignalSpy needed(rig.cast.get(), &QuorvelCast::passwordNeeded);
    // An unknown network without a password asks for one; the known HomeNet goes out without it,
    // which leaves the second field of the text empty.
    rig.cast->onFwUpdateNetwork("Other");
    EXPECT_EQ(needed.count(), 1);
    rig.cast->onFwUpdateNetwork("HomeNet");
    ASSERT_TRUE(processUntil([&] { return !rig.script->updateText.isEmpty(); }));
    EXPECT_EQ(rig.script->updateText,
              "HomeNet,,0123456789abcdef0123456789abcdef\nhttps://fw.example/p.bin");
    EXPECT_EQ(rig.script->received.back().cmd, comm::BleCmd::swUpdate);
    EXPECT_EQ(rig.script->received.back().info, comm::BleInfo::swUpdateSetup);
}

TEST(QuorvelCast, AskedForAPasswordByTheCast) {
    CastRig rig;
    ASSERT_TRUE(rig.handshake());
    QSignalSpy needed(rig.cast.get(), &QuorvelCast::passwordNeeded);
    std::vector<QString> texts;
    QObject::connect(rig.cast.get(), &QuorvelCast::handshake,
                     [&](QString, HandshakeMsg, QString t) { texts.push_back(t); });
    rig.script->send(
        {comm::BleCmd::networkReconfig, comm::BleInfo::ssid, 0, rig.script->encrypt("Ward 5")});
    ASSERT_TRUE(processUntil([&] { return needed.count() == 1; }));
    EXPECT_EQ(needed.at(0).at(0).toString(), "Ward 5");
    // An empty name takes the other path and ends in a handshake message with an explaining text.
    rig.script->send(
        {comm::BleCmd::networkReconfig, comm::BleInfo::ssid, 0, rig.script->encrypt("")});
    ASSERT_TRUE(processUntil([&] { return !texts.empty(); }));
    EXPECT_EQ(texts.back(), "Missing Network Payload");
}

TEST(QuorvelCast, DropsAPacketLongerThanAPacketCanHold) {
    LogLines log;
    CastRig rig;
    ASSERT_TRUE(rig.handshake());
    // Cut to its first 2048 bytes, the list would end in a network name cut short.
    const QByteArray networks = "Ward," + QByteArray(2100, 'n');
    // The list has 5 + 2100 = 2105 bytes, which the script's encryption brings to the 2121 that
    // the log line announces.
    rig.script->send(
        {comm::BleCmd::notify, comm::BleInfo::networkInfo, 0, rig.script->encrypt(networks)});
    QSignalSpy needed(rig.cast.get(), &QuorvelCast::passwordNeeded);
    // Serves as a marker: it is sent second, so once its request shows up, the long packet has
    // been dealt with and the unchanged list below means something.
    rig.script->send(
        {comm::BleCmd::networkReconfig, comm::BleInfo::ssid, 0, rig.script->encrypt("Ward 5")});
    ASSERT_TRUE(processUntil([&] { return needed.count() == 1; }));
    EXPECT_EQ(rig.cast->knownNetworks(), QStringList({"HomeNet", "Clinic"}));
    EXPECT_EQ(log.count("error: Dropped a packet longer than a packet can hold: notify, "
                        "networkInfo, announcing 2121 bytes"),
              1);
}

} // namespace
} // namespace qov::bluetooth
