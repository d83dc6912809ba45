/*
 * Checks when Bluetooth and location services count as ready for device discovery, and how reports
 * from platform peers reach the service objects. The EnableServices tests drive it through two
 * fakes whose state is plain fields: a test sets a field, emits the matching signal by hand and
 * waits for the outputs to settle. The PeerServices tests put real service objects on the fake
 * host of HostScope and report from other threads, so results appear only once the test thread
 * handles its events. The last test joins both halves, with EnableServices running on peer
 * services.
 */
#include "gui/system/BluetoothNeeded.h"
#include "gui/system/EnableServices.h"
#include "gui/system/PeerServices.h"
#include "gui/system/ServiceRegistry.h"

#include "HostScope.h"
#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace qov::system {
namespace {

using test::BoolSource;
using test::HostScope;
using test::LogCapture;
using test::processUntil;

// Setting a field here emits nothing, so a test that wants a change noticed must emit the signal
// as well. powerOn() only counts the request and leaves `on` as it was.
class FakeBluetooth : public BluetoothService {
public:
    bool on = true;
    bool permitted = true;
    int powerOns = 0;
    bool isPoweredOn() override { return on; }
    bool isValid() override { return true; }
    bool isAvailable() override { return true; }
    bool hasPermission() override { return permitted; }
    void powerOn() override { ++powerOns; }
    void requestPermission() override {}
};

// Works like FakeBluetooth, with `needed` added so that a test can make location irrelevant to
// readiness.
class FakeLocation : public LocationService {
public:
    bool needed = true;
    bool on = true;
    bool permitted = true;
    int powerOns = 0;
    bool isNeeded() override { return needed; }
    bool isAvailable() override { return true; }
    bool isPoweredOn() override { return on; }
    bool hasPermission() override { return permitted; }
    void powerOn() override { ++powerOns; }
    void requestPermission() override {}
};

/// The five outputs as "off denied locationOff locationDenied ready" flags, e.g. "00001".
QString outputs(const EnableServices& s) {
    // The position gives the meaning: "10000" is Bluetooth off, "00010" is location permission
    // denied. Comparing the whole string also proves that the other four outputs are low.
    QString text;
    for (const bool flag :
         {s.bluetoothOffDiscoveryActive(), s.bluetoothDeniedDiscoveryActive(),
          s.locationOffDiscoveryActive(), s.locationDeniedDiscoveryActive(), s.ready()}) {
        text += flag ? '1' : '0';
    }
    return text;
}

// Holds the fakes and the object under test. The raw pointers stay usable for changing the fakes
// after build() has passed their ownership to `services`, so build() may run only once per object.
// Set up starting states before build(), and emit signals after it.
struct Readiness {
    explicit Readiness(bool discovery = false, bool withLocation = true)
        : discovery(discovery), bluetooth(new FakeBluetooth), location(new FakeLocation) {
        // A null location pointer stands for a platform without a location service.
        if (!withLocation) {
            delete location;
            location = nullptr;
        }
    }
    void build() {
        services = std::make_unique<EnableServices>(discovery.value,
                                                    std::unique_ptr<BluetoothService>(bluetooth),
                                                    std::unique_ptr<LocationService>(location));
    }
    /// Waits until the outputs read `expected`.
    bool settlesAt(const QString& expected) {
        return processUntil([&] { return outputs(*services) == expected; });
    }
    BoolSource discovery;
    FakeBluetooth* bluetooth;
    FakeLocation* location;
    // Declared last, so it is destroyed first, while the discovery source it was built from still
    // exists.
    std::unique_ptr<EnableServices> services;
};

TEST(EnableServicesTest, ReadyOnlyWhileDiscoveryIsWantedAndEverythingHolds) {
    Readiness r;
    r.build();
    // Handling pending events first means that a late, unwanted change would show up in the
    // "00000" check. Both fakes are on and permitted here, so only the missing discovery keeps
    // `ready` low.
    test::drainEvents();
    EXPECT_EQ(outputs(*r.services), "00000");
    r.discovery.value.set(true);
    EXPECT_TRUE(r.settlesAt("00001"));
    r.discovery.value.set(false);
    EXPECT_TRUE(r.settlesAt("00000"));
}

TEST(EnableServicesTest, StartsFromADiscoveryAlreadyWanted) {
    Readiness r(true);
    r.build();
    EXPECT_TRUE(r.settlesAt("00001"));
}

TEST(EnableServicesTest, FollowsBluetoothAndLocationChanges) {
    Readiness r(true);
    // Set before build(), so the denial is found by the initial checks and needs no signal.
    r.location->permitted = false;
    r.build();
    EXPECT_TRUE(r.settlesAt("00010"));
    // Granted after the denial.
    r.location->permitted = true;
    emit r.location->hasPermissionChanged(true);
    EXPECT_TRUE(r.settlesAt("00001"));
    // Bluetooth off, then on again: the location checks run anew.
    r.bluetooth->on = false;
    emit r.bluetooth->isPoweredOnChanged(false);
    EXPECT_TRUE(r.settlesAt("10000"));
    // No signal is emitted for this change. The "00100" below can therefore come only from reading
    // the location state again once Bluetooth is back.
    r.location->on = false;
    r.bluetooth->on = true;
    emit r.bluetooth->isPoweredOnChanged(true);
    EXPECT_TRUE(r.settlesAt("00100"));
    r.location->on = true;
    emit r.location->isPoweredOnChanged(true);
    EXPECT_TRUE(r.settlesAt("00001"));
    // Bluetooth permission withdrawn.
    emit r.bluetooth->hasPermissionChanged(false);
    // The fake's `permitted` field is still true, so this result has to come from the value
    // carried by the signal.
    EXPECT_TRUE(r.settlesAt("01000"));
}

TEST(EnableServicesTest, LocationNotNeededOrAbsentLeavesBluetoothAlone) {
    Readiness notNeeded(true);
    notNeeded.location->needed = false;
    // Location is off, yet the expected result is ready: a location that is not needed must not
    // hold readiness back.
    notNeeded.location->on = false;
    notNeeded.build();
    EXPECT_TRUE(notNeeded.settlesAt("00001"));

    // Capturing has to start before build(), because the skipped check is logged while the
    // services start up.
    LogCapture info(log::Level::info);
    Readiness absent(true, false);
    absent.build();
    EXPECT_TRUE(absent.settlesAt("00001"));
    EXPECT_TRUE(
        info.texts().contains("Skipping location check because the service does not exist"));
    EXPECT_FALSE(absent.services->isLocationNeeded());
    EXPECT_FALSE(absent.services->isLocationAvailable());
}

TEST(EnableServicesTest, EnablingPowersOnOnlyWhatIsOff) {
    Readiness r;
    r.build();
    r.services->enableBluetooth();
    r.services->enableLocation();
    // Neither count can go below zero, so a sum of 0 proves that neither service was asked to
    // power on.
    EXPECT_EQ(r.bluetooth->powerOns + r.location->powerOns, 0);
    // These fields change without a signal, so the enable calls must look at the current power
    // state when they are called.
    r.bluetooth->on = false;
    r.location->on = false;
    r.services->enableBluetooth();
    r.services->enableLocation();
    EXPECT_EQ(r.bluetooth->powerOns, 1);
    EXPECT_EQ(r.location->powerOns, 1);
}

TEST(BluetoothNeededTest, ReportsEitherInputOnlyAfterAChange) {
    BoolSource discovery(false);
    BoolSource selected(true); // not read: counts as false until it changes
    BluetoothNeeded needed(discovery.value, selected.value);
    // No event loop runs in this test, so each change must arrive within set() itself.
    QSignalSpy changes(&needed, &BluetoothNeeded::discoveryActiveChanged);
    EXPECT_FALSE(needed.discoveryActive());
    discovery.value.set(true);
    EXPECT_TRUE(needed.discoveryActive());
    // A real change of the input, from true to false, but the output stays true through
    // `discovery` and nothing is emitted. The three counted changes are discovery on, discovery
    // off and then selected on.
    selected.value.set(false);
    EXPECT_TRUE(needed.discoveryActive());
    discovery.value.set(false);
    EXPECT_FALSE(needed.discoveryActive());
    selected.value.set(true);
    EXPECT_TRUE(needed.discoveryActive());
    EXPECT_EQ(changes.count(), 3);
}

TEST(PeerServicesTest, PeerReportsReachOnlyLiveServicesQueuedOnTheirThread) {
    HostScope host;
    host.fake->peerOn[PeerKind::bluetooth] = true;
    auto service = std::make_unique<PeerBluetoothService>(host.fake, nullptr);
    QSignalSpy changes(service.get(), &BluetoothService::isPoweredOnChanged);
    const std::int64_t handle = host.fake->peerHandle(PeerKind::bluetooth);
    // Zero is the handle that reports ignore, so a live service must have another value.
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(service->isPoweredOn());

    std::thread peer([&] {
        nativeStateChanged(handle, false);
        nativeStateChanged(0, true);             // ignored
        nativeStateChanged(handle + 1000, true); // no such service
    });
    // After the join all three reports have been made, but this thread has handled no events yet.
    // A count above 0 would mean a signal emitted directly from the peer's thread.
    peer.join();
    EXPECT_EQ(changes.count(), 0); // queued, not emitted on the peer's thread
    ASSERT_TRUE(processUntil([&] { return changes.count() == 1; }));
    // Gives the two reports with unknown handles a chance to arrive wrongly before the count is
    // checked again.
    test::drainEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toBool(), false);

    // Destroying the service must release its peer too, which leaves `handle` stale for the report
    // below.
    service.reset();
    EXPECT_EQ(host.fake->livePeers(), 0);
    nativeStateChanged(handle, true); // after destruction: nothing
    test::drainEvents();
}

TEST(PeerServicesTest, APeerThatFailsIsLoggedAndNeverCalled) {
    HostScope host;
    // Set before the services are built, since creating the peer is the step that has to fail.
    host.fake->peerException = true;
    LogCapture errors(log::Level::error);
    PeerBluetoothService bluetooth(host.fake, nullptr);
    PeerLocationService location(host.fake, nullptr);
    // The comparison is exact, so the order of construction and the spelling of the messages both
    // matter.
    EXPECT_EQ(errors.texts(),
              (QStringList{"Android exception occured when creating the Bluetooth adaptor",
                           "Android exception occured when creating the location adaptor"}));
    EXPECT_FALSE(bluetooth.isPoweredOn());
    EXPECT_FALSE(bluetooth.isValid());
    EXPECT_FALSE(location.isPoweredOn());
    bluetooth.powerOn();
    location.powerOn();
    // Joining the recorded calls lets one search cover both services.
    EXPECT_FALSE(host.fake->calls().join(' ').contains("powerOn"));
}

TEST(PeerServicesTest, LocationPermissionAnswersArriveOnTheServicesThread) {
    HostScope host;
    const QString name = "android.permission.ACCESS_COARSE_LOCATION";
    PeerLocationService location(host.fake, nullptr);
    QSignalSpy permission(&location, &LocationService::hasPermissionChanged);

    location.requestPermission();
    // Answering from another thread and joining it leaves the signal to be delivered by the event
    // loop of this thread.
    std::thread([&] { host.fake->answerPermission({{name, true}}); }).join();
    ASSERT_TRUE(processUntil([&] { return permission.count() == 1; }));
    EXPECT_TRUE(permission.at(0).at(0).toBool());

    // Blocked: false, then the settings dialog.
    host.fake->clearCalls();
    // The spy is not cleared between rounds, so the second answer brings its count to 2 and sits
    // at index 1.
    location.requestPermission();
    std::thread([&] { host.fake->answerPermission({{name, false}}); }).join();
    ASSERT_TRUE(processUntil([&] { return permission.count() == 2; }));
    EXPECT_FALSE(permission.at(1).at(0).toBool());
    EXPECT_TRUE(host.fake->calls().last().startsWith("askToOpenApplicationSettings"));
}

} // namespace
} // namespace qov::system

namespace qov::system {
namespace {

TEST(PeerServicesTest, ReadinessFollowsThePeersReportsFromTheirThreads) {
    HostScope host;
    // The peers' state and the permission are set before construction, so readiness is reached
    // without any report.
    host.fake->peerOn[PeerKind::bluetooth] = true;
    host.fake->peerOn[PeerKind::location] = true;
    host.fake->granted["android.permission.ACCESS_COARSE_LOCATION"] = true;
    BoolSource discovery(true);
    EnableServices services(discovery.value,
                            std::make_unique<PeerBluetoothService>(host.fake, nullptr),
                            std::make_unique<PeerLocationService>(host.fake, nullptr));
    ASSERT_TRUE(processUntil([&] { return services.ready(); }));
    EXPECT_TRUE(services.isLocationNeeded());

    const std::int64_t bluetooth = host.fake->peerHandle(PeerKind::bluetooth);
    const std::int64_t location = host.fake->peerHandle(PeerKind::location);
    host.fake->peerOn[PeerKind::bluetooth] = false;
    std::thread([&] { nativeStateChanged(bluetooth, false); }).join();
    ASSERT_TRUE(processUntil([&] { return services.bluetoothOffDiscoveryActive(); }));
    EXPECT_FALSE(services.ready());

    host.fake->peerOn[PeerKind::bluetooth] = true;
    // Location goes off with no report of its own. It is noticed because the return of Bluetooth
    // starts the location checks again.
    host.fake->peerOn[PeerKind::location] = false;
    std::thread([&] { nativeStateChanged(bluetooth, true); }).join();
    ASSERT_TRUE(processUntil([&] { return services.locationOffDiscoveryActive(); }));
    host.fake->peerOn[PeerKind::location] = true;
    std::thread([&] { nativeStateChanged(location, true); }).join();
    ASSERT_TRUE(processUntil([&] { return services.ready(); }));
    EXPECT_FALSE(services.bluetoothDeniedDiscoveryActive());
}

} // namespace
} // namespace qov::system
