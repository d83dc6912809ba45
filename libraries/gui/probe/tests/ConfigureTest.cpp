/*
 * Runs a Configure procedure against a fake scanner on a fake Bluetooth peripheral and checks the
 * steps it goes through, the networks it publishes and the join requests that reach the scanner. A
 * rig hands its probe to the Configure under test, records the step and network signals, and
 * drains the event queue once so that the state machine is running. After that the tests let the
 * Qt event loop carry the procedure on, waiting for a condition or a signal, and compare the
 * records with what the fake received. Waits are cut to milliseconds, and a test about one
 * particular timeout sets that interval itself.
 */
#include "gui/probe/Configure.h"

#include "core/testsupport/EventLoop.h"
#include "gui/bluetooth/tests/ProbeRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::probe {
namespace {

using namespace std::chrono_literals;
using bluetooth::test::LogLines;
using bluetooth::test::ProbeRig;
using qov::test::processUntil;

// Shortens only the retry and reconfigure waits. The other intervals keep their defaults, so tests
// of power off, alerts or giving up must set their own field on top of this.
ConfigureIntervals quick() {
    ConfigureIntervals i;
    i.retry = 5ms;
    i.reconfigWait = 5ms;
    return i;
}

// With the first flag false the request goes by network name; the p2p cases below set it to true.
// An empty password stands for none given, which is enough for a network the scanner already
// knows.
DesiredWifi router(const char* ssid, const char* password = "") {
    return DesiredWifi{false, false, QString::fromLatin1(ssid), QString::fromLatin1(password)};
}

/// A configure procedure over a scanner on a fake peripheral, its steps and networks recorded.
struct ConfigureRig {
    // The report has to be in place before Configure is built, so that the first answer the
    // procedure reads already carries it. A null report leaves the fake's own one, which names the
    // network "ward".
    explicit ConfigureRig(const DesiredWifi& desired, bool shouldConnect = true,
                          ConnectFor connectFor = ConnectFor::control,
                          ConfigureIntervals intervals = quick(), const char* report = nullptr) {
        if (report != nullptr) {
            scanner().networkReport = QString::fromLatin1(report);
        }
        // The probe moves into Configure here, so tests reach it through configure->probe() and no
        // longer through probeRig.
        configure = std::make_unique<Configure>(std::move(probeRig.probe), desired, shouldConnect,
                                                connectFor, nullptr, intervals);
        // Connected before the queue is drained below; otherwise step 1 would be missing from the
        // recorded steps.
        QObject::connect(configure.get(), &Configure::connectionStepChanged,
                         [this](QString, int step) { steps.push_back(step); });
        QObject::connect(configure.get(), &Configure::networkChanged,
                         [this](QString, Network n, comm::Availability a) {
                             // Both lists grow in the same call, so equal indexes belong to the
                             // same signal.
                             networks.push_back(n);
                             availabilities.push_back(static_cast<std::uint32_t>(a));
                         });
        qov::test::drainEvents(); // the machine starts
    }

    bluetooth::fake::Scanner& scanner() { return *probeRig.scanner; }
    // Compares the current step, not the recorded ones, so it suits steps where the procedure
    // rests, such as 7 while a password is awaited, or 8 at the end.
    bool reachesStep(int step) {
        return processUntil([&] { return configure->connectionStep() == step; });
    }
    /// Data exchange bytes the scanner received.
    QByteArray exchanged() const {
        return probeRig.peripheral->bytesWrittenTo(bluetooth::DataExchange::txUuid());
    }

    // Declared before configure and so destroyed after it: the fake peripheral outlives the
    // procedure that uses it.
    ProbeRig probeRig;
    std::unique_ptr<Configure> configure;
    std::vector<int> steps;
    std::vector<Network> networks;
    std::vector<std::uint32_t> availabilities;
};

// The fake already reports "ward", so the procedure goes from step 6 straight to 8. Step 7, where
// a scanner is told to change network, must not show up.
TEST(Configure, ConnectsPowersOnAndPublishesAMatchingNetwork) {
    ConfigureRig rig(router("ward"));
    ASSERT_TRUE(rig.reachesStep(8));
    // The fake scanner sends no boot notice; step 2 is shown below.
    EXPECT_EQ(rig.steps, (std::vector<int>{1, 3, 5, 6, 8}));
    EXPECT_TRUE(rig.scanner().problems.isEmpty())
        << rig.scanner().problems.join("; ").toStdString();
    ASSERT_EQ(rig.networks.size(), 1u);
    const Network& n = rig.networks.back();
    EXPECT_EQ(n.ssid, "ward");
    // The wish carried no password; this one comes from the scanner's report.
    EXPECT_EQ(n.password, "secret");
    EXPECT_EQ(n.ipAddress, "10.0.0.9");
    EXPECT_EQ(n.channel, "6");
    EXPECT_EQ(n.macAddress, "aa:bb:cc");
    EXPECT_EQ(n.controlPort, 5000);
    EXPECT_EQ(n.listenPort, 5828);
    EXPECT_FALSE(n.wifiDirect);
    // Agrees with channel 6, which lies in the 2.4 GHz band.
    EXPECT_TRUE(n.wifi24g);
    EXPECT_EQ(rig.availabilities.back(), 0u);
    EXPECT_TRUE(rig.configure->status().bleConnected);
    EXPECT_FALSE(rig.configure->bluetoothStatus().isEmpty());
}

TEST(Configure, ReconfiguresAMismatchedScannerWithTheRightRequest) {
    // The first line is the current network: kind, name, address, password, channel, then ports
    // and more. The second line lists networks the scanner knows, which is why "home" can be
    // requested without a password while "office" cannot.
    const char* onWard = "W,ward,10.0.0.9,secret,6,5000,5828,0,aa:bb:cc\nhome,cafe";
    const struct {
        // The first flag asks for a p2p network and the second picks the preference: {true, false}
        // sends pref5 and {true, true} sends pref2. With the first flag false the network name is
        // sent, followed by the password if the network is unknown.
        DesiredWifi desired;
        const char* request;
        const char* after; // the scanner's report once it followed the request
    } cases[] = {
        {DesiredWifi{true, false, "", ""}, "p2pRequest,pref5", "P,QOV-D,192.168.1.1,pw,36"},
        {DesiredWifi{true, true, "", ""}, "p2pRequest,pref2", "P,QOV-D,192.168.1.1,pw,pref2"},
        {router("home"), "home", "W,home,10.0.0.10,,11"}, // known: no password travels
        {router("office", "pass word1"), "office,pass word1", "W,office,10.0.0.11,,11"},
    };
    for (const auto& c : cases) {
        ConfigureRig rig(c.desired, true, ConnectFor::control, quick(), onWard);
        ASSERT_TRUE(processUntil([&] { return !rig.scanner().joinRequest.isEmpty(); }))
            << c.request;
        EXPECT_EQ(rig.scanner().joinRequest, c.request);
        // Only the first five steps are compared, because the procedure is still running and may
        // add more. The range needs five recorded steps, which are there once a request has gone
        // out in step 7.
        EXPECT_EQ(std::vector<int>(rig.steps.begin(), rig.steps.begin() + 5),
                  (std::vector<int>{1, 3, 5, 6, 7}))
            << c.request;
        // Swapping the report by hand plays the part of a scanner that has joined the requested
        // network. Until then the report still names "ward" and the procedure cannot reach step 8.
        rig.scanner().networkReport = c.after;
        ASSERT_TRUE(rig.reachesStep(8)) << c.request;
        ASSERT_EQ(rig.networks.size(), 1u) << "nothing published before " << c.request;
        EXPECT_EQ(rig.networks.back().ssid, QString(c.after).section(',', 1, 1));
        EXPECT_TRUE(rig.scanner().problems.isEmpty()) << c.request;
    }
}

TEST(Configure, AnUnknownNetworkWaitsForThePassword) {
    // Created before the rig, so that lines logged while the procedure starts are captured too.
    LogLines log;
    ConfigureRig rig(router("office"));
    QSignalSpy needed(rig.configure.get(), &Configure::wifiPasswordNeededChanged);
    ASSERT_TRUE(rig.reachesStep(7));
    ASSERT_TRUE(processUntil([&] { return rig.configure->wifiPasswordNeeded(); }));
    // Gives a request sent too early the chance to arrive before the check that there is none.
    qov::test::drainEvents();
    EXPECT_TRUE(rig.scanner().joinRequest.isEmpty());

    // A password that the text cannot carry is never sent: it is asked for again.
    QSignalSpy refused(rig.configure.get(), &Configure::networkCannotTravel);
    // A comma separates name and password in the request, so "office,a,b" could not be split back
    // reliably. The procedure must refuse it and keep the password out of the log.
    rig.configure->setDesiredWifi(router("office", "a,b"));
    qov::test::drainEvents();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(rig.configure->wifiPasswordNeeded());
    EXPECT_TRUE(rig.scanner().joinRequest.isEmpty());
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("a,b"), std::string::npos) << line;
    }

    // The new wish alone resumes the waiting procedure; nothing is restarted. A space, unlike a
    // comma, travels unchanged.
    rig.configure->setDesiredWifi(router("office", "open sesame"));
    ASSERT_TRUE(processUntil([&] { return !rig.scanner().joinRequest.isEmpty(); }));
    EXPECT_EQ(rig.scanner().joinRequest, "office,open sesame");
}

TEST(Configure, HandshakeProgressSetsStepsAndTheStatusText) {
    // With connecting switched off, the step and the text move only through the signals emitted by
    // hand below. Their effect is checked right after each emit, without running the event loop.
    ConfigureRig rig(router("ward"), false);
    QSignalSpy texts(rig.configure.get(), &Configure::bluetoothStatusChanged);
    bluetooth::Probe& probe = rig.configure->probe();
    const QString id = rig.configure->id();
    emit probe.handshake(id, bluetooth::HandshakeMsg::booted, QString());
    EXPECT_EQ(rig.configure->connectionStep(), 2);
    EXPECT_EQ(rig.configure->bluetoothStatus(), "booted ");
    // A log message replaces the text but leaves the step at 2.
    emit probe.handshake(id, bluetooth::HandshakeMsg::log, "x");
    EXPECT_EQ(rig.configure->connectionStep(), 2);
    EXPECT_EQ(rig.configure->bluetoothStatus(), "log x");
    // A value outside the known messages is shown as "?" followed by its detail.
    emit probe.handshake(id, static_cast<bluetooth::HandshakeMsg>(999), "y");
    EXPECT_EQ(rig.configure->bluetoothStatus(), "? y");
    emit probe.handshake(id, static_cast<bluetooth::HandshakeMsg>(999), "y");
    // Four signals but three changes, "booted ", "log x" and "? y": the repeated last one leaves
    // the text equal and is not announced.
    EXPECT_EQ(texts.count(), 3);
}

// Here the comma is in the name, so a new password would not help. The procedure stays at step 7,
// logs the failure once and sends nothing, and the log must still not show the password.
TEST(Configure, ANetworkNameThatCannotTravelIsNotSent) {
    LogLines log;
    ConfigureRig rig(router("cafe,bar", "secret12"));
    QSignalSpy refused(rig.configure.get(), &Configure::networkCannotTravel);
    ASSERT_TRUE(refused.wait(10000));
    EXPECT_EQ(rig.configure->connectionStep(), 7);
    EXPECT_TRUE(rig.scanner().joinRequest.isEmpty());
    EXPECT_EQ(log.count("error: Unable to reconfigure WiFi"), 1);
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("secret12"), std::string::npos) << line;
    }
}

TEST(Configure, StatusCarriesTheAdvertisedState) {
    ConfigureRig rig(router("ward"), false);
    QSignalSpy statuses(rig.configure.get(), &Configure::statusChanged);
    const Status before = rig.configure->status();
    EXPECT_EQ(before.info.serial, rig.configure->serial()); // none read yet: the advertised one
    EXPECT_FALSE(before.info.serial.isEmpty());
    // The advertised byte is the percentage itself: 0x50 is 80, and 0x1e below is 30.
    EXPECT_EQ(before.batteryPercent, 0x50);
    EXPECT_EQ(before.temperaturePercent, 0x1e);
    EXPECT_EQ(before.availability,
              static_cast<std::uint32_t>(rig.configure->probe().advert().statusLow));
    EXPECT_FALSE(before.batteryCharging);
    EXPECT_FALSE(before.bleConnected);

    rig.configure->updateDeviceInfo(rig.probeRig.peripheral->info); // nothing new
    EXPECT_EQ(statuses.count(), 0);
    // Changed on a copy, so the peripheral keeps its own advertisement. The first byte, 0x4b, is
    // the new battery level of 75 percent.
    QBluetoothDeviceInfo charging = rig.probeRig.peripheral->info;
    charging.setManufacturerData(bluetooth::scannerCompanyId, QByteArray::fromHex("4b1ec5"));
    rig.configure->updateDeviceInfo(charging);
    ASSERT_EQ(statuses.count(), 1);
    // The spy stores arguments as QVariant, so Status has to be known to Qt's meta type system for
    // this to give the sent value back.
    const Status after = statuses.at(0).at(0).value<Status>();
    EXPECT_EQ(after.batteryPercent, 0x4b);
    EXPECT_TRUE(after.batteryCharging);
}

TEST(Configure, ListeningTakesAnyNetwork) {
    // The wish names a network the scanner is not on. For control that would be a mismatch and
    // lead to step 7; for listening the network "ward" is accepted and published as it is.
    ConfigureRig rig(router("elsewhere"), true, ConnectFor::listen);
    ASSERT_TRUE(rig.reachesStep(8));
    EXPECT_FALSE(rig.configure->wifiMismatch());
    EXPECT_EQ(rig.networks.back().ssid, "ward");
    EXPECT_TRUE(rig.scanner().joinRequest.isEmpty());
}

TEST(Configure, AnInvalidReportIsLoggedWithoutItsPassword) {
    LogLines log;
    // This report stops after the password, while the shortest accepted ones above go on to a
    // channel.
    ConfigureRig rig(router("ward"), true, ConnectFor::control, quick(), "W,ward,10.0.0.9,hunter2");
    ASSERT_TRUE(processUntil([&] { return log.count("error: Invalid network info") == 1; }));
    int masked = 0;
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        // Adds 1 for each line that keeps the name and address but shows stars for the password,
        // so the total proves that the report was logged exactly once.
        masked += line.find("W,ward,10.0.0.9,***") != std::string::npos;
    }
    EXPECT_EQ(masked, 1);
    EXPECT_TRUE(rig.configure->wifiMismatch());
    // An unreadable report counts as a mismatch, but it must not make the user type a password.
    EXPECT_FALSE(rig.configure->wifiPasswordNeeded());
}

TEST(Configure, AnInvalidReportWhileListeningPublishesNoNetwork) {
    // Listening never mismatches, so the check goes on to publishing without a report.
    ConfigureRig rig(router("ward"), true, ConnectFor::listen, quick(), "W,ward,10.0.0.9,hunter2");
    ASSERT_TRUE(rig.reachesStep(8));
    // Passes when nothing was published and also when only empty records were; a half-read network
    // would fail.
    for (const Network& n : rig.networks) {
        EXPECT_EQ(n, Network());
    }
}

TEST(Configure, StaysAtRestUntilAskedToConnect) {
    ConfigureRig rig(router("ward"), false);
    qov::test::drainEvents();
    EXPECT_EQ(rig.probeRig.peripheral->connectRequests, 0);
    EXPECT_EQ(rig.configure->connectionStep(), 0);
    rig.configure->setShouldConnect(true, ConnectFor::control);
    ASSERT_TRUE(rig.reachesStep(8));
}

TEST(Configure, PowerOffDisconnectsOnTheNoticeOrAfterTheWait) {
    for (const bool notice : {true, false}) {
        ConfigureIntervals intervals = quick();
        // With the notice, the wait is an hour, so only the notice can end the connection in time.
        // Without it, the 20 ms wait has to.
        intervals.powerOffWait = notice ? 1h : 20ms;
        ConfigureRig rig(router("ward"), true, ConnectFor::control, intervals);
        ASSERT_TRUE(rig.reachesStep(8));
        rig.configure->powerOff();
        EXPECT_FALSE(rig.configure->shouldConnect());
        // The network is withdrawn as an empty record within powerOff() itself, before the
        // Bluetooth link goes down.
        EXPECT_TRUE(rig.networks.back() == Network());
        if (notice) {
            emit rig.configure->probe().shuttingDown(rig.configure->id());
        }
        ASSERT_TRUE(rig.reachesStep(0)) << notice;
        EXPECT_FALSE(rig.configure->status().bleConnected);
    }
}

TEST(Configure, AQuickAlertOpensNoDataExchange) {
    ConfigureIntervals intervals = quick();
    intervals.alertHold = 20ms;
    ConfigureRig rig(router("ward"), false, ConnectFor::control, intervals);
    // The step stays 0 for the whole alert, so the end of the brief connection can only be seen on
    // the device's own signal.
    QSignalSpy disconnected(&rig.configure->probe(), &bluetooth::Device::disconnected);
    rig.configure->alert(true);
    ASSERT_TRUE(processUntil([&] { return disconnected.count() == 1; }));
    // alert(true) writes level 2, and alert(false), further below, writes level 1.
    EXPECT_EQ(rig.probeRig.peripheral->bytesWrittenTo(bluetooth::Alert::levelUuid()),
              QByteArray(1, char(2)));
    EXPECT_TRUE(rig.exchanged().isEmpty());
    EXPECT_EQ(rig.configure->connectionStep(), 0);
    EXPECT_TRUE(rig.networks.empty());
}

// Asked in the pass that made it, before the machine runs: the alert is not lost.
TEST(Configure, AQuickAlertAskedAtOnceIsKept) {
    ConfigureIntervals intervals = quick();
    intervals.alertHold = 20ms;
    // Built by hand because ConfigureRig drains the event queue in its constructor, which would
    // start the machine before alert() is called.
    ProbeRig probeRig;
    Configure configure(std::move(probeRig.probe), router("ward"), false, ConnectFor::control,
                        nullptr, intervals);
    QSignalSpy disconnected(&configure.probe(), &bluetooth::Device::disconnected);
    configure.alert(true);
    ASSERT_TRUE(disconnected.wait(10000));
    EXPECT_EQ(probeRig.peripheral->bytesWrittenTo(bluetooth::Alert::levelUuid()),
              QByteArray(1, char(2)));
    EXPECT_EQ(configure.connectionStep(), 0);
}

TEST(Configure, AConnectedScannerAlertsAtOnce) {
    ConfigureRig rig(router("ward"));
    ASSERT_TRUE(rig.reachesStep(8));
    rig.configure->alert(false);
    // Checked straight after the call: with the link up, the level is written without waiting for
    // the event loop.
    EXPECT_EQ(rig.probeRig.peripheral->bytesWrittenTo(bluetooth::Alert::levelUuid()),
              QByteArray(1, char(1)));
    // Lets a mistaken disconnect happen before the step is checked; an alert must leave an
    // existing connection at step 8.
    qov::test::drainEvents();
    EXPECT_EQ(rig.configure->connectionStep(), 8);
}

TEST(Configure, ReportsOnceWhenTheScannerCannotBeReached) {
    ConfigureIntervals intervals = quick();
    intervals.giveUp = 60ms;
    ProbeRig* probeRig = nullptr;
    // Starts at rest so that the errors can be queued before the first connection attempt.
    ConfigureRig rig(router("ward"), false, ConnectFor::control, intervals);
    probeRig = &rig.probeRig;
    // Far more errors than attempts: with a retry every 5 ms, the 10 s wait below uses about 2000
    // of them at most.
    for (int i = 0; i < 100000; ++i) {
        probeRig->peripheral->connectErrors.push_back(QLowEnergyController::ConnectionError);
    }
    QSignalSpy cannot(rig.configure.get(), &Configure::cannotConnect);
    rig.configure->setShouldConnect(true, ConnectFor::control);
    ASSERT_TRUE(cannot.wait(10000));
    // Attempts go on; the report is not repeated while they do.
    const int requests = probeRig->peripheral->connectRequests;
    // More than five further attempts show that retrying goes on after the report, which is what
    // makes the count of one below meaningful.
    ASSERT_TRUE(processUntil([&] { return probeRig->peripheral->connectRequests > requests + 5; }));
    EXPECT_EQ(cannot.count(), 1);
}

} // namespace
} // namespace qov::probe
