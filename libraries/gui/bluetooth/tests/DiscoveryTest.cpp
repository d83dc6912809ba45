/*
 * Covers scanning for devices at three levels: Search, which announces supported devices and may
 * restart a scan, FindDevices, which cycles between scans and pauses, and Discovery, which
 * combines two inputs into one active state. A fake agent takes the place of the platform's
 * scanner, so tests inject found devices, finish or fail a scan, and count starts and stops.
 * Search is driven by direct calls, while FindDevices and Discovery react to observable inputs.
 * FindDevices changes state through the event loop, so its tests process events before checking
 * the agent.
 */
#include "gui/bluetooth/devices/Discovery.h"
#include "gui/bluetooth/devices/FindDevices.h"
#include "gui/bluetooth/devices/Search.h"
#include "gui/bluetooth/tests/Inputs.h"
#include "gui/bluetooth/tests/Support.h"

#include <QSignalSpy>
#include <QStateMachine>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;
using AgentError = QBluetoothDeviceDiscoveryAgent::Error;

QBluetoothDeviceInfo device(const char* address, const char* name, bool lowEnergy = true) {
    return fake::deviceInfo(QString::fromLatin1(address), QString::fromLatin1(name), lowEnergy);
}

/// Processes events until every timer of `ms` or less started before has fired.
bool pastTimersOf(int ms) {
    // The margin of 20 ms puts this timer behind those under test, so their handlers have run when
    // the flag is set.
    bool passed = false;
    QTimer::singleShot(ms + 20, [&] { passed = true; });
    return processUntil([&] { return passed; });
}

struct SearchRig {
    std::shared_ptr<fake::Stack> stack = std::make_shared<fake::Stack>();
    std::unique_ptr<Search> search;
    fake::Agent* agent = nullptr;

    explicit SearchRig(int restartMs = 2000) {
        search = std::make_unique<Search>(nullptr, stack, restartMs);
        // Constructing the search creates its agent, so index 0 exists only after the line above.
        agent = stack->agents.at(0);
    }
};

// Announcements are per sighting, not per device: the repeated QOV-A1 is signalled again, which
// makes three probes. A supported name without the low energy mark is still announced, with a
// warning, while an unsupported name is ignored.
TEST(Search, AnnouncesSupportedDevicesByKindAndListsThemAtTheEnd) {
    SearchRig rig;
    test::LogLines log;
    QSignalSpy probes(rig.search.get(), &Search::newProbe);
    QSignalSpy casts(rig.search.get(), &Search::newCast);
    QSignalSpy pedals(rig.search.get(), &Search::newPedal);
    QSignalSpy complete(rig.search.get(), &Search::discoveryComplete);
    ASSERT_TRUE(rig.search->start());
    EXPECT_EQ(rig.agent->methods, QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);

    rig.agent->discover(device("00:00:00:00:00:01", "QOV-A1"));
    rig.agent->discover(device("00:00:00:00:00:02", "Headset"));
    rig.agent->discover(device("00:00:00:00:00:03", "QOV-B2", false));
    rig.agent->discover(device("00:00:00:00:00:04", "QVCAST-C3"));
    rig.agent->discover(device("00:00:00:00:00:05", "PEDpro 01 ABCD"));
    // This entry has a probe's name but no address, so it is not announced as a probe although it
    // stays in the final list.
    rig.agent->discover(QBluetoothDeviceInfo(QBluetoothAddress(), "QOV-NULL", 0));
    rig.agent->discover(device("00:00:00:00:00:01", "QOV-A1"));
    rig.agent->finish();

    ASSERT_EQ(probes.size(), 3);
    EXPECT_EQ(probes[0][1].value<AdvInfo>(), (AdvInfo{"00:00:00:00:00:01", "A1"}));
    EXPECT_EQ(probes[1][1].value<AdvInfo>(), (AdvInfo{"00:00:00:00:00:03", "B2"}));
    EXPECT_EQ(log.count("warn: device 00:00:00:00:00:03 has the correct name but is not marked "
                        "as low energy"),
              1);
    ASSERT_EQ(casts.size(), 1);
    EXPECT_EQ(casts[0][1].value<AdvInfo>(), (AdvInfo{"00:00:00:00:00:04", "QVCAST-C3"}));
    ASSERT_EQ(pedals.size(), 1);
    EXPECT_EQ(pedals[0][1].value<AdvInfo>(), (AdvInfo{"00:00:00:00:00:05", "ABCD"}));

    // The list keeps the agent's order and the null address, under an empty id.
    ASSERT_EQ(complete.size(), 1);
    const auto list = complete[0][0].value<DiscoveredDevices>();
    QStringList ids;
    for (const auto& entry : list) {
        ids << entry.first;
    }
    // Six of the seven injected devices remain, with only the headset filtered out, and the
    // duplicate keeps its own entry at the end.
    EXPECT_EQ(ids, (QStringList{"00:00:00:00:00:01", "00:00:00:00:00:03", "00:00:00:00:00:04",
                                "00:00:00:00:00:05", "", "00:00:00:00:00:01"}));
    EXPECT_EQ(list[4].second.name(), "QOV-NULL");
}

// Only a probe prevents the restart, so the pedal injected in both rounds must not count.
TEST(Search, RestartsAScanOnceWhenNoProbeWasSeen) {
    for (const bool probeSeen : {false, true}) {
        SearchRig rig(5);
        ASSERT_TRUE(rig.search->start());
        rig.agent->discover(device("00:00:00:00:00:05", "BT200S Foot Pedal 1234"));
        if (probeSeen) {
            rig.agent->discover(device("00:00:00:00:00:01", "QOV-A1"));
        }
        // The wait of 25 ms spans several restart intervals of 5 ms, so a scan restarted more than
        // once would show up as more than two starts.
        ASSERT_TRUE(pastTimersOf(5));
        EXPECT_EQ(rig.agent->starts, probeSeen ? 1 : 2) << probeSeen;
        EXPECT_EQ(rig.agent->stops, probeSeen ? 0 : 1) << probeSeen;
        EXPECT_EQ(rig.search->scanState(), probeSeen ? Search::probeSeen : Search::restarted);
    }
}

// An active search refuses a plain start, but a start with true stops the running scan and begins
// a new one. Each start with true also asks for all devices to be disconnected.
TEST(Search, StartingAgainWhileActiveAndStopping) {
    SearchRig rig;
    QSignalSpy disconnectAll(rig.search.get(), &Search::disconnectAll);
    ASSERT_TRUE(rig.search->startSearching(true));
    EXPECT_EQ(disconnectAll.size(), 1);
    EXPECT_FALSE(rig.search->startSearching(false));
    EXPECT_EQ(rig.agent->starts, 1);
    ASSERT_TRUE(rig.search->startSearching(true));
    EXPECT_EQ(rig.agent->starts, 2);
    EXPECT_EQ(rig.agent->stops, 1);
    EXPECT_EQ(disconnectAll.size(), 2);
    rig.search->onStopSearching();
    EXPECT_FALSE(rig.search->isSearching());
    // Stopping an idle search has no effect on the agent, so its stop count remains at two.
    rig.search->onStopSearching();
    EXPECT_EQ(rig.agent->stops, 2);
    EXPECT_EQ(disconnectAll.size(), 2);
    // Destroying the search emits disconnectAll a third time, with an empty id; the spy keeps its
    // records after the sender is gone.
    rig.search.reset();
    EXPECT_EQ(disconnectAll.size(), 3);
    ASSERT_TRUE(disconnectAll[2][0].toString().isEmpty());
}

// Members are initialised in declaration order, and each depends on those above it: the finder
// reads the inputs and the stack, and the agent exists only once the finder does. Destruction runs
// in reverse, so the finder goes before its inputs.
struct FindRig {
    std::shared_ptr<fake::Stack> stack = std::make_shared<fake::Stack>();
    test::Inputs inputs;
    std::unique_ptr<FindDevices> find;
    fake::Agent* agent;

    FindRig(bool discovering, bool services)
        : inputs(discovering, services),
          find(std::make_unique<FindDevices>(inputs.discovering, inputs.services,
                                             inputs.scanTimeout, inputs.scanRetry, nullptr, stack)),
          agent(stack->agents.at(0)) {}

    /// Ends the running pause now.
    void endPause() { find->retryTimer()->start(0); }
};

// Inputs are given in seconds and reach the agent and the timer in milliseconds, so a retry time
// of 3 becomes 3000. A changed scan timeout is passed to the agent at once, whereas the retry time
// is read when a pause begins.
TEST(FindDevices, ScansListsPausesAndScansAgain) {
    FindRig rig(true, true);
    QSignalSpy probes(rig.find.get(), &FindDevices::probeFound);
    QSignalSpy pedals(rig.find.get(), &FindDevices::pedalFound);
    QSignalSpy casts(rig.find.get(), &FindDevices::castFound);
    QSignalSpy lists(rig.find.get(), &FindDevices::discoveryComplete);
    EXPECT_EQ(rig.agent->timeoutMs, 5000);
    ASSERT_TRUE(processUntil([&] { return rig.agent->active; }));
    EXPECT_EQ(rig.agent->starts, 1);

    rig.agent->discover(device("00:00:00:00:00:01", "QOV-A1"));
    rig.agent->discover(device("00:00:00:00:00:04", "QVCAST-C3"));
    rig.agent->discover(device("00:00:00:00:00:05", "PEDpro 01 ABCD"));
    rig.agent->finish();
    EXPECT_EQ(probes.size(), 1);
    EXPECT_EQ(casts.size(), 1);
    EXPECT_EQ(pedals.size(), 1);
    ASSERT_TRUE(processUntil([&] { return rig.find->retryTimer()->isActive(); }));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0][0].value<DiscoveredDevices>().size(), 3);
    EXPECT_EQ(rig.find->retryTimer()->interval(), 1000);

    // A new retry time leaves the running pause alone and applies to the next one.
    rig.inputs.scanRetry.set(3);
    rig.inputs.scanTimeout.set(8);
    EXPECT_EQ(rig.find->retryTimer()->interval(), 1000);
    EXPECT_EQ(rig.agent->timeoutMs, 8000);
    rig.endPause();
    ASSERT_TRUE(processUntil([&] { return rig.agent->starts == 2; }));
    rig.agent->finish();
    ASSERT_TRUE(processUntil([&] { return rig.find->retryTimer()->isActive(); }));
    EXPECT_EQ(rig.find->retryTimer()->interval(), 3000);
}

// Scanning needs both inputs to be true, and losing either one interrupts the scan or the pause.
TEST(FindDevices, WaitsForBothInputsAndStopsTheAgentWhenOneTurnsFalse) {
    FindRig rig(false, false);
    qov::test::drainEvents();
    EXPECT_EQ(rig.agent->starts, 0);
    rig.inputs.discovering.set(true);
    qov::test::drainEvents();
    EXPECT_EQ(rig.agent->starts, 0);
    rig.inputs.services.set(true);
    ASSERT_TRUE(processUntil([&] { return rig.agent->starts == 1; }));

    // Services off during a scan: the agent stops; on again: a new scan at once.
    rig.inputs.services.set(false);
    ASSERT_TRUE(processUntil([&] { return !rig.agent->active; }));
    rig.inputs.services.set(true);
    ASSERT_TRUE(processUntil([&] { return rig.agent->starts == 2; }));

    // Services off during a pause, then discovery off: back to idle, nothing scans.
    rig.agent->finish();
    ASSERT_TRUE(processUntil([&] { return rig.find->retryTimer()->isActive(); }));
    // Finishing a scan and stopping it are counted apart, so the count is taken here and the next
    // check looks for exactly one more stop.
    const int stops = rig.agent->stops;
    rig.inputs.services.set(false);
    ASSERT_TRUE(processUntil([&] { return rig.agent->stops == stops + 1; }));
    rig.inputs.discovering.set(false);
    rig.inputs.services.set(true);
    // Forces the pause timer to fire even though the cycle is idle, to show that a late timeout
    // does not start a scan.
    rig.endPause();
    ASSERT_TRUE(pastTimersOf(0));
    EXPECT_EQ(rig.agent->starts, 2);
}

// A missing platform cannot recover, so no pause is started and the cycle ends. Adapter errors may
// pass, for instance when the user turns Bluetooth on, so these lead to a pause and another try.
TEST(FindDevices, AnUnsupportedPlatformEndsTheCycleOtherErrorsPauseIt) {
    const struct {
        AgentError error;
        bool pause;
        const char* text;
    } cases[] = {
        {QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError, false,
         "error: Attempted bluetooth discovery on an unsupported platform"},
        {QBluetoothDeviceDiscoveryAgent::PoweredOffError, true,
         "error: Attempted bluetooth discovery on an invalid adapter"},
        {QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError, true,
         "error: Bluetooth error occured: code 3"},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so that the expected count of one is not disturbed by
        // messages from the case before.
        test::LogLines log;
        FindRig rig(true, true);
        ASSERT_TRUE(processUntil([&] { return rig.agent->starts == 1; }));
        rig.agent->fail(c.error);
        qov::test::drainEvents();
        EXPECT_EQ(rig.find->retryTimer()->isActive(), c.pause) << c.text;
        EXPECT_EQ(log.count(c.text), 1) << c.text;
        EXPECT_EQ(log.count("error: discovery error: "), 1) << c.text;
    }
}

// One true input is enough, and a signal comes only when the combined result changes. Turning
// services on before discovering off keeps the result true throughout, hence no signal until
// services go off as well.
TEST(Discovery, ActiveWhileProbesOrPedalsAreLookedFor) {
    test::Inputs probes(true, false);
    Discovery discovery(probes.discovering, probes.services);
    EXPECT_TRUE(discovery.active().get());
    QSignalSpy changes(&discovery, &Discovery::activeChanged);
    probes.services.set(true);
    probes.discovering.set(false);
    EXPECT_EQ(changes.size(), 0);
    probes.services.set(false);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0][0].toBool());
    probes.services.set(true);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(discovery.active().get());
}

} // namespace
} // namespace qov::bluetooth
