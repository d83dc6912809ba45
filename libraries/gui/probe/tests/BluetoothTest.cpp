/*
 * Runs the Bluetooth class against scripted scanners on a fake stack. BluetoothRig builds it with
 * settable settings and Wi-Fi inputs; add() scripts a scanner, found() reports it, and procedure()
 * looks up the Configure made for it. ReadyRig goes on until a selected scanner reaches step 8,
 * and Scans puts a Search in front so that whole scans can be played. Tests mostly select by
 * serial, pump the event loop until a state holds, and then check signals, notices, log lines and
 * the bytes written to the peripheral.
 */
#include "gui/probe/Bluetooth.h"

#include "core/testsupport/EventLoop.h"
#include "gui/bluetooth/devices/NameRules.h"
#include "gui/bluetooth/devices/Search.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/bluetooth/probe/Probe.h"
#include "gui/bluetooth/tests/ProbeRig.h"
#include "gui/probe/tests/Inputs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::probe {
namespace {

using namespace std::chrono_literals;
using bluetooth::test::LogLines;
using qov::test::drainEvents;
using qov::test::processUntil;

// Stands for the packaged checksum: a scanner that carries it raises no update notice, while one
// with another value does.
const QString bootMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");

/// The phone's Wi-Fi network.
class PhoneWifi : public QObject {
    Q_OBJECT

public:
    // The name equals the one in the network report that add() scripts, so a scanner counts as
    // being on the phone's network until a test changes either side.
    PhoneWifi() : network(this, &PhoneWifi::networkChanged, QStringLiteral("HomeNet"), 7) {}
    PropertyQt<QString, std::int64_t> network;

signals:
    void networkChanged(QString ssid, std::int64_t id);
};

/// A scripted scanner on the fake stack.
struct Scanner {
    // Not owned here: it comes from stack->add(), and the script below is built on it.
    bluetooth::fake::Peripheral* peripheral;
    std::unique_ptr<bluetooth::fake::Scanner> script;
    bluetooth::AdvInfo adv;
};

/// The pusher over a fake stack, with the user's settings and Wi-Fi as inputs.
struct BluetoothRig {
    // The intervals are cut to milliseconds so that retries and waits finish within a test.
    // Without an argument the pusher gets an empty Confirm, which factoryReset() treats as no
    // consent.
    explicit BluetoothRig(Bluetooth::Confirm confirm = {}) {
        ConfigureIntervals intervals;
        intervals.retry = 5ms;
        intervals.reconfigWait = 5ms;
        intervals.powerOffWait = 20ms;
        pusher = std::make_unique<Bluetooth>(
            std::move(confirm), inputs.wifiDirect, inputs.wifi24g, settings.developer,
            settings.listenPolicy, settings.autoBoot, settings.powerButton, settings.soundEnabled,
            settings.wakeOnShake, settings.wifiSearch, settings.testProbe, settings.shutdownTimeout,
            settings.autoFreeze, settings.stationaryTimeout, settings.buttonUp, settings.buttonDown,
            settings.buttonUpHold, settings.buttonDownHold, wifi.network, nullptr, stack,
            intervals);
        // Identity and user are in place before a test can report its first scanner.
        pusher->onSsl(bluetooth::test::sharedIdentity());
        pusher->onNewUser(QString(), QStringLiteral("u1"));
        QObject::connect(
            pusher.get(), &Bluetooth::notify, [this](NotificationType type, QString text) {
                // Any type other than warn is recorded with the "info: " prefix.
                notices.push_back((type == NotificationType::warn ? "warn: " : "info: ") +
                                  text.toStdString());
            });
    }

    /// A scanner advertising as "QOV-<serial>" whose software revision carries `md5`.
    Scanner& add(const char* address, const char* serial, const QString& md5 = bootMd5) {
        // The name is the prefix plus the serial, "QOV-S1" for "S1", and deviceSerial() below
        // takes the serial back from this same device info.
        const QBluetoothDeviceInfo info = [&] {
            QBluetoothDeviceInfo i = bluetooth::fake::deviceInfo(QString::fromLatin1(address),
                                                                 QStringLiteral("QOV-") + serial);
            i.setManufacturerData(bluetooth::scannerCompanyId, QByteArray::fromHex("501e25"));
            return i;
        }();
        Scanner s;
        s.peripheral = stack->add(info);
        // 0x2A27 and 0x2A28 are the standard hardware and software revision characteristics. The
        // software text joins version and checksum with a comma, as in "2.0.1,0123...", and the
        // checksum part is what the update warning depends on.
        s.peripheral->services = {
            {bluetooth::DeviceInformation::uuid(),
             "device information",
             {{bluetooth::test::uuid16(0x2A27), QByteArray("1.2.3"), false},
              {bluetooth::test::uuid16(0x2A28), QByteArray("2.0.1,") + md5.toLatin1(), false}}},
            {bluetooth::Alert::uuid(), "alert", {{bluetooth::Alert::levelUuid(), {}, false}}},
            bluetooth::test::dataExchangeScript(),
        };
        s.script = std::make_unique<bluetooth::fake::Scanner>(s.peripheral);
        // Already on the phone's network.
        s.script->networkReport =
            QStringLiteral("W,HomeNet,10.0.0.9,secret,6,5000,5828,0,aa:bb:cc");
        s.adv = bluetooth::AdvInfo{bluetooth::deviceId(info), bluetooth::deviceSerial(info)};
        // A later add() may reallocate the vector and so invalidate references returned earlier;
        // tests that hold one across another add() reserve room first. The script and the
        // peripheral stay where they are, since just the pointers to them move.
        scanners.push_back(std::move(s));
        return scanners.back();
    }

    // Goes straight to the pusher's slot without a Search, so no scan completes and no scanner is
    // forgotten.
    void found(const Scanner& s) { pusher->onProbeFound(s.peripheral->info, s.adv); }
    // Looks up by device id, not by serial; null when the pusher has no procedure for that id.
    Configure* procedure(const Scanner& s) const { return pusher->configure(s.adv.id); }

    std::shared_ptr<bluetooth::fake::Stack> stack = std::make_shared<bluetooth::fake::Stack>();
    test::Inputs inputs;
    bluetooth::test::Settings settings;
    PhoneWifi wifi;
    std::vector<Scanner> scanners;
    // Declared after the stack, inputs, settings and Wi-Fi it is built on, so it is destroyed
    // before them.
    std::unique_ptr<Bluetooth> pusher;
    std::vector<std::string> notices;
};

TEST(Bluetooth, OneProcedurePerDeviceAndOnlyTheSelectedOneConnects) {
    BluetoothRig rig;
    // Keeps the reference chosen valid when the second scanner is added.
    rig.scanners.reserve(2);
    Scanner& chosen = rig.add("00:11:22:33:44:01", "S1");
    Scanner& other = rig.add("00:11:22:33:44:02", "S2");
    QSignalSpy found(rig.pusher.get(), &Bluetooth::deviceFound);
    QSignalSpy serials(rig.pusher.get(), &Bluetooth::probeSerialsChanged);

    // The serial is selected before its scanner has been seen, which is what makes the pusher ask
    // for a search; the request ends once the scanner is found.
    rig.pusher->onConnectToProbe(chosen.adv.serial, ConnectFor::control);
    EXPECT_TRUE(rig.pusher->searchForSelectedScanner());
    EXPECT_EQ(rig.pusher->bluetoothStatus(), "Disconnected");

    // The unselected scanner comes first, so being found first must not be enough to get
    // connected. Three reports of two devices give two deviceFound signals.
    rig.found(other);
    rig.found(chosen);
    rig.found(chosen); // advertised again
    EXPECT_EQ(found.count(), 2);
    ASSERT_EQ(serials.count(), 2);
    EXPECT_EQ(serials.last().at(0).toStringList(), QStringList({"S1", "S2"}));
    EXPECT_FALSE(rig.pusher->searchForSelectedScanner());
    EXPECT_TRUE(rig.procedure(chosen)->shouldConnect());
    EXPECT_FALSE(rig.procedure(other)->shouldConnect());

    ASSERT_TRUE(processUntil([&] { return rig.pusher->connectionStep() == 8; }));
    EXPECT_EQ(rig.pusher->probeNetwork().get<0>().ipAddress, "10.0.0.9");
    EXPECT_TRUE(rig.notices.empty()); // software matches the packaged checksum

    // The other scanner gets nothing but its alert.
    rig.pusher->onAlertProbe(other.adv.serial, true);
    ASSERT_TRUE(processUntil([&] {
        return !other.peripheral->bytesWrittenTo(bluetooth::Alert::levelUuid()).isEmpty();
    }));
    // Waits until the link used for the alert is down again, so the checks below cover everything
    // that link could have carried.
    ASSERT_TRUE(processUntil([&] {
        return rig.procedure(other)->connectionStep() == 0 &&
               !rig.procedure(other)->status().bleConnected;
    }));
    EXPECT_TRUE(other.peripheral->bytesWrittenTo(bluetooth::DataExchange::txUuid()).isEmpty());
    EXPECT_TRUE(other.script->userText.isEmpty());
    EXPECT_EQ(rig.pusher->connectionStep(), 8);
}

TEST(Bluetooth, ATestSerialPublishesThePhonesNetworkAndConnectsNobody) {
    BluetoothRig rig;
    Scanner& s = rig.add("00:11:22:33:44:01", "S1");
    // A real scanner is present so that the test can show it is left alone.
    rig.found(s);
    QSignalSpy networks(rig.pusher.get(), &Bluetooth::probeNetworkChanged);
    const struct {
        const char* serial;
        ConnectFor connectFor;
        std::uint32_t availability;
        const char* ip;
    } cases[] = {
        {"10.0.0.7|x", ConnectFor::listen, 1, "10.0.0.7"},
        {"10.0.0.8|y", ConnectFor::control, 0, "10.0.0.8"},
    };
    for (const auto& c : cases) {
        rig.pusher->onConnectToProbe(c.serial, c.connectFor);
        const auto& [network, availability] = rig.pusher->probeNetwork().values();
        EXPECT_EQ(network.ssid, "HomeNet") << c.serial;
        EXPECT_EQ(network.ipAddress, c.ip);
        EXPECT_EQ(network.controlPort, 5000);
        EXPECT_EQ(network.listenPort, 5828);
        EXPECT_EQ(static_cast<std::uint32_t>(availability), c.availability) << c.serial;
        EXPECT_FALSE(rig.procedure(s)->shouldConnect());
        EXPECT_FALSE(rig.pusher->searchForSelectedScanner());
    }
    rig.wifi.network.set("Clinic", 9);
    EXPECT_EQ(rig.pusher->probeNetwork().get<0>().ssid, "Clinic");
    // One signal for each of the two test serials and one for the phone's change of network.
    EXPECT_EQ(networks.count(), 3);
    // Lets queued work run first, so that a delayed connection request would still be counted.
    drainEvents();
    EXPECT_EQ(s.peripheral->connectRequests, 0);
}

TEST(Bluetooth, WarnsWhenTheScannerSoftwareDiffersFromThePackagedOne) {
    BluetoothRig rig;
    // Differs from bootMd5, which is all that sets this scanner apart from the default one.
    Scanner& s =
        rig.add("00:11:22:33:44:01", "S1", QStringLiteral("ffffffffffffffffffffffffffffffff"));
    rig.pusher->onConnectToProbe(s.adv.serial, ConnectFor::control);
    rig.found(s);
    ASSERT_TRUE(processUntil([&] { return !rig.notices.empty(); }));
    EXPECT_EQ(rig.notices,
              std::vector<std::string>({"warn: The scanner will require a software update once "
                                        "connected via Wi-Fi."}));
}

TEST(Bluetooth, SettingsAndWifiWishesReachEveryScanner) {
    BluetoothRig rig;
    Scanner& s = rig.add("00:11:22:33:44:01", "S1");
    rig.found(s);
    // Taken before the settings change, as the baseline for the comparison below. That comparison
    // shows that the payload changed, not which of the two settings changed it.
    const auto payload = rig.procedure(s)->probe().settingsPayload("US");
    rig.settings.autoBoot.set(true);
    rig.settings.shutdownTimeout.set(900);
    EXPECT_NE(rig.procedure(s)->probe().settingsPayload("US"), payload);

    rig.pusher->ssidPassword("pw");
    rig.inputs.wifiDirect.set(true);
    // The network name is the phone's and the password is the typed one; the first flag follows
    // the wifiDirect input.
    EXPECT_EQ(rig.procedure(s)->desiredWifi(), (DesiredWifi{true, false, "HomeNet", "pw"}));
    rig.wifi.network.set("Clinic", 9); // a new network forgets the typed password
    EXPECT_EQ(rig.procedure(s)->desiredWifi(), (DesiredWifi{true, false, "Clinic", ""}));
}

TEST(Bluetooth, WarnsWhenTheSelectedScannersNetworkCannotTravel) {
    BluetoothRig rig;
    // Room for both scanners, because chosen is still used after the second add().
    rig.scanners.reserve(2);
    Scanner& chosen = rig.add("00:11:22:33:44:01", "S1");
    rig.found(rig.add("00:11:22:33:44:02", "S2"));
    rig.found(chosen);
    rig.pusher->onConnectToProbe(chosen.adv.serial, ConnectFor::control);
    // The comma is what matters here: it also separates the fields of the scanner's network
    // report, so a password holding one cannot be sent as a field.
    rig.pusher->ssidPassword("a,b");
    ASSERT_EQ(rig.notices.size(), 1u); // the unselected one is not reported
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(rig.notices[0].rfind("warn: ", 0), 0u);
}

/// A selected scanner at the ready step, for the maintenance commands.
struct ReadyRig : BluetoothRig {
    // The outcome of the wait is stored in ready, because a fatal gtest assertion cannot be used
    // in a constructor. Tests have to assert ready before they go on.
    explicit ReadyRig(Bluetooth::Confirm confirm = {}) : BluetoothRig(std::move(confirm)) {
        // Points into the scanners vector, so adding another scanner to this rig could leave it
        // dangling.
        scanner = &add("00:11:22:33:44:01", "S1");
        pusher->onConnectToProbe(scanner->adv.serial, ConnectFor::control);
        found(*scanner);
        ready = processUntil([&] { return pusher->connectionStep() == 8; });
        // Connecting has already written to the exchange; this marks where a test's own bytes
        // begin.
        sentBefore = written();
    }
    QByteArray written() const {
        return scanner->peripheral->bytesWrittenTo(bluetooth::DataExchange::txUuid());
    }
    /// What was written since the rig became ready, once the exchange is idle.
    QByteArray newBytes() {
        const bluetooth::DataExchange* exchange = nullptr;
        // The probe lists its services by their base type, so the exchange is picked out with a
        // cast.
        for (const bluetooth::Service* s : procedure(*scanner)->probe().services()) {
            if (const auto* d = qobject_cast<const bluetooth::DataExchange*>(s)) {
                exchange = d;
            }
        }
        // The null check comes first and guards the wait. Idle means both that nothing is in
        // flight and that nothing is queued; looking earlier could miss bytes still to be written.
        EXPECT_TRUE(exchange != nullptr &&
                    processUntil([&] { return !exchange->busy() && exchange->queued() == 0; }));
        // written() returns the whole history, so the part from before the rig was ready is cut
        // off.
        return written().mid(sentBefore.size());
    }
    Scanner* scanner = nullptr;
    bool ready = false;
    QByteArray sentBefore;
};

TEST(Bluetooth, FactoryResetOnlyWhenTheUserConfirms) {
    // Without a callback nothing is sent, whatever the answer column says; with one, the command
    // goes out just when it returns true.
    const struct {
        bool hasConfirm;
        bool answer;
        const char* sent;
    } cases[] = {{false, true, ""}, {true, false, ""}, {true, true, "2d1400020000"}};
    for (const auto& c : cases) {
        int asked = 0;
        Bluetooth::Confirm confirm;
        if (c.hasConfirm) {
            confirm = [&asked, answer = c.answer](QString question, QString) {
                ++asked;
                EXPECT_EQ(question, "Are you sure you want to perform a Factory Reset?");
                return answer;
            };
        }
        // A new rig for each case, so bytes sent in one are not counted in the next.
        ReadyRig rig(confirm);
        ASSERT_TRUE(rig.ready);
        rig.pusher->factoryReset();
        EXPECT_EQ(rig.newBytes().toHex(), QByteArray(c.sent)) << c.hasConfirm << c.answer;
        EXPECT_EQ(asked, c.hasConfirm ? 1 : 0);
    }
}

// The first half has no scanner selected: the commands have no effect on a scanner, yet
// programSetting() still reports commandWasSent with false, so a caller waiting for the outcome
// gets one. The second half repeats such calls with a scanner at the ready step.
TEST(Bluetooth, MaintenanceCommandsNeedTheSelectedReadyScanner) {
    LogLines log;
    BluetoothRig idle;
    idle.pusher->beginBtPltTest(3, 1);
    idle.pusher->onUpdateSent();
    QSignalSpy sentIdle(idle.pusher.get(), &Bluetooth::commandWasSent);
    idle.pusher->programSetting(comm::BleInfo::none, 1);
    ASSERT_EQ(sentIdle.count(), 1);
    EXPECT_FALSE(sentIdle.at(0).at(0).toBool());
    EXPECT_EQ(log.count("info: starting ble testing"), 0);
    EXPECT_EQ(log.count("error: Firmware update sent with no selected probe"), 1);

    ReadyRig rig;
    ASSERT_TRUE(rig.ready);
    // Both signals append to one list, which makes their relative order checkable: the result of
    // the command comes before the new status.
    std::vector<std::string> order;
    QObject::connect(rig.pusher.get(), &Bluetooth::commandWasSent,
                     [&](bool sent) { order.push_back(sent ? "sent" : "not sent"); });
    QObject::connect(rig.pusher.get(), &Bluetooth::statusChanged,
                     [&](Status) { order.push_back("status"); });
    rig.pusher->programDeviceInfo(comm::BleInfo::serialNo, "S1");
    EXPECT_EQ(order, (std::vector<std::string>{"sent", "status"}));
    rig.pusher->beginBtPltTest(3, 1);
    EXPECT_EQ(log.count("info: starting ble testing on channel 3 for S1"), 1);

    rig.pusher->onUpdateSent();
    // Once the update is sent the published network goes back to an empty Network.
    EXPECT_EQ(rig.pusher->probeNetwork().get<0>(), Network());
}

TEST(Bluetooth, RadioTestsWaitForTheReadyStep) {
    LogLines log;
    BluetoothRig rig;
    Scanner& s = rig.add("00:11:22:33:44:01", "S1");
    // On a network the phone is not on, with no password typed: it waits at step 7.
    s.script->networkReport = QStringLiteral("W,ward,10.0.0.9,secret,6");
    rig.pusher->onConnectToProbe(s.adv.serial, ConnectFor::control);
    rig.found(s);
    ASSERT_TRUE(processUntil([&] { return rig.pusher->connectionStep() == 7; }));
    EXPECT_TRUE(rig.pusher->wifiPasswordNeeded());
    // Connecting up to step 7 has already written bytes, so the test compares with this snapshot
    // and not with nothing.
    const QByteArray before = s.peripheral->bytesWrittenTo(bluetooth::DataExchange::txUuid());
    rig.pusher->beginBtPltTest(3, 1);
    rig.pusher->beginWfPltTest(36, 80, 10, 6, 1, 0, 0, "aa:bb");
    EXPECT_EQ(log.count("info: starting"), 0);
    // Gives a wrongly queued command the chance to be written before the bytes are compared.
    drainEvents();
    EXPECT_EQ(s.peripheral->bytesWrittenTo(bluetooth::DataExchange::txUuid()), before);
}

/// Discovery wired to the pusher as the application wires it; each scan sees what it is given.
struct Scans {
    // The search runs on the same fake stack as the pusher, which is how the agents it creates can
    // be reached from scan().
    explicit Scans(BluetoothRig& rig) : rig(rig), search(nullptr, rig.stack) {
        QObject::connect(&search, &bluetooth::Search::newProbe, rig.pusher.get(),
                         &Bluetooth::onProbeFound);
        QObject::connect(&search, &bluetooth::Search::discoveryComplete, rig.pusher.get(),
                         &Bluetooth::onDiscoveryComplete);
    }
    // Plays one complete scan. An empty list is a scan that saw nothing, which differs from no
    // scan at all. A failed assertion here leaves this function but not the calling test.
    void scan(const std::vector<QBluetoothDeviceInfo>& seen) {
        ASSERT_TRUE(search.start());
        // start() has just added its agent, so the newest one belongs to this scan.
        bluetooth::fake::Agent* agent = rig.stack->agents.back();
        for (const QBluetoothDeviceInfo& info : seen) {
            agent->discover(info);
        }
        // Finishing is what completes the discovery, and with it the scanners that were not seen
        // can be forgotten.
        agent->finish();
    }
    BluetoothRig& rig;
    bluetooth::Search search;
};

TEST(Bluetooth, ScannersMissingFromAWholeScanAreForgottenUnlessLinked) {
    BluetoothRig rig;
    // Five scanners are added in this test, and references and the previous pointer are held
    // across those calls.
    rig.scanners.reserve(8);
    Scans scans(rig);
    Scanner& chosen = rig.add("00:11:22:33:44:01", "S1");
    Scanner& other = rig.add("00:11:22:33:44:02", "S2");
    rig.pusher->onConnectToProbe(chosen.adv.serial, ConnectFor::control);
    scans.scan({chosen.peripheral->info, other.peripheral->info});
    ASSERT_TRUE(processUntil([&] { return rig.pusher->connectionStep() == 8; }));
    Configure* linked = rig.procedure(other);
    // Links the unselected scanner by hand; from here on the link alone keeps it from being
    // forgotten.
    linked->probe().connectToDevice();

    LogLines log;
    QSignalSpy serials(rig.pusher.get(), &Bluetooth::probeSerialsChanged);
    // Sees neither scanner, yet both have links. The same pointer afterwards shows that the
    // procedure was kept and not made anew.
    scans.scan({});
    EXPECT_EQ(rig.procedure(chosen)->probe().hasLink(), true);
    EXPECT_EQ(rig.procedure(other), linked);
    EXPECT_EQ(serials.count(), 0);

    // A radio under a new address each scan leaves no procedure behind.
    const char* addresses[] = {"00:11:22:33:44:10", "00:11:22:33:44:11", "00:11:22:33:44:12"};
    const Scanner* previous = nullptr;
    for (const char* address : addresses) {
        const Scanner& rotating = rig.add(address, "S3");
        scans.scan({rotating.peripheral->info});
        EXPECT_NE(rig.procedure(rotating), nullptr) << address;
        if (previous != nullptr) {
            EXPECT_EQ(rig.procedure(*previous), nullptr) << address;
            // The serial stays listed once although its address changed, because the old procedure
            // went and the new one carries the same serial.
            EXPECT_EQ(serials.last().at(0).toStringList(), QStringList({"S1", "S2", "S3"}));
        }
        previous = &rotating;
    }
    // Three scans but two forgotten procedures: the first rotating address had no predecessor to
    // drop.
    EXPECT_EQ(log.count("warn: Forgetting scanners not seen in the last Bluetooth scan: 1"), 2);
    EXPECT_EQ(rig.pusher->connectionStep(), 8);

    // Once its link is down, the unselected scanner goes too.
    ASSERT_TRUE(processUntil([&] { return linked->probe().isReady(); }));
    // Waits for readiness before this, so that a finished link is taken down and not one still
    // being set up.
    ASSERT_TRUE(linked->probe().disconnectFromDevice());
    ASSERT_TRUE(processUntil([&] { return !linked->probe().hasLink(); }));
    // Sees just the selected scanner, so S2 and the last S3 address both go and S1 alone remains.
    scans.scan({chosen.peripheral->info});
    EXPECT_EQ(rig.procedure(other), nullptr);
    EXPECT_NE(rig.procedure(chosen), nullptr);
    EXPECT_EQ(serials.last().at(0).toStringList(), QStringList({"S1"}));
}

TEST(Bluetooth, TheSelectedScannerIsKeptUntilSeenUnderAnotherAddress) {
    BluetoothRig rig;
    Scans scans(rig);
    // Not on the stack: every connection attempt fails, so its link comes and goes.
    const auto advertised = [](const char* address) {
        QBluetoothDeviceInfo info =
            bluetooth::fake::deviceInfo(QString::fromLatin1(address), QStringLiteral("QOV-S5"));
        info.setManufacturerData(bluetooth::scannerCompanyId, QByteArray::fromHex("501e25"));
        return info;
    };
    const QString first = QStringLiteral("00:11:22:33:44:30");
    // Selected by serial, while the address it will appear under is not yet known.
    rig.pusher->onConnectToProbe(QStringLiteral("S5"), ConnectFor::control);
    scans.scan({advertised("00:11:22:33:44:30")});
    Configure* stale = rig.pusher->configure(first);
    ASSERT_NE(stale, nullptr);
    // The scan has to come at a moment without a link; otherwise the link, and not the selection,
    // could be why the procedure is kept.
    ASSERT_TRUE(processUntil([&] { return !stale->probe().hasLink(); }));
    scans.scan({});
    EXPECT_EQ(rig.pusher->configure(first), stale);

    // Retries may have brought the link back since the last check, so the wait is repeated.
    ASSERT_TRUE(processUntil([&] { return !stale->probe().hasLink(); }));
    // The same serial under a new address: the selection passes to the new procedure and no longer
    // protects the old one.
    scans.scan({advertised("00:11:22:33:44:31")});
    EXPECT_EQ(rig.pusher->configure(first), nullptr);
    EXPECT_NE(rig.pusher->configure(QStringLiteral("00:11:22:33:44:31")), nullptr);
}

} // namespace
} // namespace qov::probe

#include "BluetoothTest.moc"
