/*
 * Checks when Connectivity asks Bluetooth to configure a scanner and when it lets the scanner go,
 * depending on the chosen serial, the network records it is given and the state of the TCP link.
 * The rig writes down each Bluetooth request: a serial asks for that scanner, and an empty serial
 * releases it. The usual path is a choice, a request, a network record, TCP coming up and then the
 * release; a lost link leads back to a request after a wait. The state machine moves on events it
 * posts to itself, so tests call settle() after an input before they read its result.
 */
#include "gui/probe/Connectivity.h"

#include "gui/probe/tests/Inputs.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qov::probe {
namespace {

using namespace std::chrono_literals;
using Request = std::pair<QString, ConnectFor>;

/// Runs what the machine posted to itself.
void settle() {
    // Handling one posted event may post another, so a single pass might stop halfway through a
    // chain of transitions. The loop does not wait for timers, which lets tests look at the state
    // while the 1000 ms wait for a dropped link is still running.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// All fields besides the parameters are fixed, so records differ only in what a test is about. An
// empty address makes a record that Connectivity ignores.
Network networkWithIp(const char* ip, bool wifiDirect = false, bool wifi24g = false) {
    Network n;
    n.ssid = "home";
    n.ipAddress = QString::fromLatin1(ip);
    n.controlPort = 5000;
    n.listenPort = 5828;
    n.wifiDirect = wifiDirect;
    n.wifi24g = wifi24g;
    return n;
}

/// A connectivity object whose Bluetooth requests are recorded.
struct ConnectivityRig {
    // The wait for a dropped link is long enough that no check made before it runs out
    // depends on how fast a loaded machine is.
    explicit ConnectivityRig(bool tcpUp = false)
        : inputs(false, false, tcpUp),
          connectivity(inputs.wifiDirect, inputs.wifi24g, inputs.tcpUp, nullptr,
                       Connectivity::Intervals{1000ms, 10ms}) {
        QObject::connect(&connectivity, &Connectivity::bluetoothProbeChanged,
                         [this](QString serial, ConnectFor connectFor) {
                             requests.emplace_back(serial, connectFor);
                         });
        // The machine has to enter its first state before a test acts on it. A request made at
        // this point would show up in the tests that compare the whole list.
        settle();
    }

    void choose(const char* serial, ConnectFor connectFor = ConnectFor::control) {
        connectivity.onConnectToProbe(QString::fromLatin1(serial), connectFor);
        settle();
    }

    // Declared before connectivity, which is built from these properties; members are initialised
    // in the order of their declaration.
    test::Inputs inputs;
    Connectivity connectivity;
    std::vector<Request> requests;
};

// Three requests are expected in all: SN1 on the choice, an empty serial once TCP is up, and SN1
// again after the link was lost and did not return.
TEST(Connectivity, FollowsTheScannerToUpToDateAndReconfiguresAfterADrop) {
    ConnectivityRig rig;
    QSignalSpy retries(&rig.connectivity, &Connectivity::retryConnection);
    QSignalSpy published(&rig.connectivity, &Connectivity::probeNetworkChanged);

    rig.choose("SN1");
    EXPECT_EQ(rig.requests, (std::vector<Request>{{"SN1", ConnectFor::control}}));
    EXPECT_EQ(retries.count(), 1); // TCP is down on entry

    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    settle();
    EXPECT_TRUE(rig.connectivity.networkConfigured());
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(rig.requests.size(), 1u); // configured, but TCP not up yet

    rig.inputs.tcpUp.set(true);
    settle();
    ASSERT_EQ(rig.requests.size(), 2u);
    EXPECT_EQ(rig.requests.back(), Request("", ConnectFor::control));

    // Keeps the number of requests at the moment the loss is announced. A value of 2 proves that
    // the announcement came before the third request.
    std::vector<std::size_t> requestsAtLoss;
    QObject::connect(&rig.connectivity, &Connectivity::connectionLost,
                     [&] { requestsAtLoss.push_back(rig.requests.size()); });
    rig.inputs.tcpUp.set(false);
    settle();
    EXPECT_EQ(rig.requests.size(), 2u); // waits for the link to come back first
    // The third request is due after the 1000 ms wait; the 10 s limit only matters on a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.requests.size() == 3; }, 10000));
    EXPECT_EQ(requestsAtLoss, std::vector<std::size_t>{2}); // reported before reconfiguring
    EXPECT_EQ(rig.requests.back(), Request("SN1", ConnectFor::control));
    // One retry on entry and one after the drop.
    EXPECT_EQ(retries.count(), 2);
}

TEST(Connectivity, AvailabilityMustMatchThePurposeWhileTcpIsDown) {
    ConnectivityRig rig;
    QSignalSpy mismatches(&rig.connectivity, &Connectivity::availabilityMismatch);
    QSignalSpy unavailable(&rig.connectivity, &Connectivity::probeUnavailableChanged);
    rig.choose("SN1", ConnectFor::listen);

    // Availability 0 suits control, as the test above shows, but not listening. The record is
    // therefore dropped and the scanner is reported as unavailable.
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    settle();
    EXPECT_EQ(mismatches.count(), 1);
    EXPECT_TRUE(rig.connectivity.probeUnavailable());
    EXPECT_EQ(rig.connectivity.network(), Network());

    // Parked until asked to retry; nothing else moves it.
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(1));
    rig.inputs.tcpUp.set(true);
    settle();
    EXPECT_TRUE(rig.connectivity.probeUnavailable());
    // Taken here so that the check below shows that the retry causes exactly one new request.
    const std::size_t before = rig.requests.size();
    // The signal works as an input too: emitted from outside, it is what releases the parked
    // machine.
    emit rig.connectivity.retryConnection();
    settle();
    EXPECT_FALSE(rig.connectivity.probeUnavailable());
    // Two changes, to unavailable and back.
    EXPECT_EQ(unavailable.count(), 2);
    ASSERT_EQ(rig.requests.size(), before + 1);
    EXPECT_EQ(rig.requests.back(), Request("SN1", ConnectFor::listen));

    // With TCP up the availability is not checked; a record without an IP is ignored.
    rig.connectivity.newProbeNetwork(networkWithIp("10.9.9.9"), comm::Availability(0));
    rig.connectivity.newProbeNetwork(networkWithIp(""), comm::Availability(1));
    EXPECT_EQ(rig.connectivity.network().ipAddress, "10.9.9.9");
}

TEST(Connectivity, ChoosingAnotherSerialRestartsTheProcedure) {
    ConnectivityRig rig;
    QSignalSpy published(&rig.connectivity, &Connectivity::probeNetworkChanged);
    rig.choose("SN1");
    rig.choose("SN1", ConnectFor::listen); // same serial: only the purpose changes
    EXPECT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.connectivity.connectFor(), ConnectFor::listen);

    // The change goes through an empty serial, so SN1 is released before SN2 is requested. The
    // purpose also returns to control, and the release already carries it.
    rig.choose("SN2");
    EXPECT_EQ(rig.requests, (std::vector<Request>{{"SN1", ConnectFor::control},
                                                  {"", ConnectFor::control},
                                                  {"SN2", ConnectFor::control}}));

    // A test scanner keeps the network its chooser publishes.
    rig.connectivity.newProbeNetwork(networkWithIp("10.0.0.7"), comm::Availability(0));
    // A serial of this form, with a bar after an address, marks a test scanner. The record given
    // just before must survive this choice.
    rig.choose("10.0.0.7|x");
    EXPECT_EQ(rig.connectivity.network().ipAddress, "10.0.0.7");

    // An empty serial means that no scanner is chosen: Bluetooth is released and the record is
    // dropped.
    rig.choose("");
    EXPECT_EQ(rig.requests.back(), Request("", ConnectFor::control));
    EXPECT_EQ(rig.connectivity.network(), Network());
}

TEST(Connectivity, ChangedWishesAndTheSettingsPageTakeTheScannerBackToBluetooth) {
    ConnectivityRig rig;
    rig.choose("SN1");
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    rig.inputs.tcpUp.set(true);
    settle();
    ASSERT_EQ(rig.requests.size(), 2u);

    // Opening the page undoes the configured state even though TCP is up, and the scanner is
    // requested over Bluetooth again.
    rig.connectivity.setSettingsPageOpen(true);
    settle();
    EXPECT_FALSE(rig.connectivity.networkConfigured());
    ASSERT_EQ(rig.requests.size(), 3u);
    EXPECT_EQ(rig.requests.back(), Request("SN1", ConnectFor::control));
    // No new record arrives in between, so the one held from before counts again once the page is
    // closed.
    rig.connectivity.setSettingsPageOpen(false);
    settle();
    EXPECT_EQ(rig.requests.size(), 4u); // configured again with TCP up: released

    rig.inputs.wifiDirect.set(true); // the held record is not on Wi-Fi Direct
    settle();
    EXPECT_EQ(rig.connectivity.network(), Network());
    EXPECT_EQ(rig.requests.back(), Request("SN1", ConnectFor::control));
}

// A TCP link that is up from the start does not release Bluetooth by itself. The empty request
// follows only when a network record has arrived.
TEST(Connectivity, TcpAlreadyUpOnEntryWaitsForAConfiguredNetwork) {
    ConnectivityRig rig(true);
    rig.choose("SN1");
    EXPECT_EQ(rig.requests.size(), 1u);
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    settle();
    ASSERT_EQ(rig.requests.size(), 2u);
    EXPECT_EQ(rig.requests.back(), Request("", ConnectFor::control));
}

TEST(Connectivity, SleepAndWakeEachClearTheNetwork) {
    ConnectivityRig rig;
    QSignalSpy asleep(&rig.connectivity, &Connectivity::probeIsShutdownChanged);
    QSignalSpy shutDown(&rig.connectivity, &Connectivity::probeShutDown);
    rig.choose("SN1");
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    rig.connectivity.onProbeShutdown();
    settle();
    ASSERT_EQ(shutDown.count(), 1);
    EXPECT_EQ(shutDown.at(0).at(0).toString(), "SN1");
    EXPECT_TRUE(rig.connectivity.probeIsShutdown());
    EXPECT_EQ(rig.connectivity.network(), Network());

    // This record arrives while the scanner is asleep. Waking must discard it, so that the scanner
    // is configured afresh and not reached through an old address.
    rig.connectivity.newProbeNetwork(networkWithIp("10.1.1.2"), comm::Availability(0));
    emit rig.connectivity.wakeProbe();
    settle();
    EXPECT_FALSE(rig.connectivity.probeIsShutdown());
    // Two changes, asleep and awake.
    EXPECT_EQ(asleep.count(), 2);
    EXPECT_EQ(rig.connectivity.network(), Network());
    EXPECT_EQ(rig.requests.back(), Request("SN1", ConnectFor::control));
}

TEST(Connectivity, HandshakeErrorsBecomeTheUsersTextAndClearOnLeaving) {
    ConnectivityRig rig;
    rig.choose("SN1");
    // Codes 0 and 9 have no text. As they follow 8, they also show that such a code clears the
    // message left by the one before.
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {4, "Scanner Failed to Boot. Please contact support should this problem persist."},
        {1, "Invalid System Key Detected. Please reboot the App and retry connecting."},
        {8, "Software Update Failed. Please contact support should this problem persist."},
        {0, ""},
        {9, ""},
    };
    for (const auto& c : cases) {
        rig.connectivity.onErrorOccurred(static_cast<bluetooth::HandshakeError>(c.error));
        EXPECT_EQ(rig.connectivity.errorMessage(), QString::fromLatin1(c.text)) << c.error;
    }
    // The last case left the message empty, so it is filled again here; otherwise the clearing
    // below would prove nothing.
    rig.connectivity.onErrorOccurred(bluetooth::HandshakeError::imagingError);
    EXPECT_FALSE(rig.connectivity.errorMessage().isEmpty());
    rig.connectivity.onProbeGrabbed(); // leaves configureBluetooth
    settle();
    EXPECT_TRUE(rig.connectivity.probeUnavailable());
    EXPECT_TRUE(rig.connectivity.errorMessage().isEmpty());
}

} // namespace
} // namespace qov::probe
