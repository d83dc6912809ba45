/*
 * Exercises the Linux host and services directly, with no fake installed. The queries must give
 * fixed answers, permissions must be granted at once, and automatic joining must report failure.
 * The last test follows the missing adapter through to EnableServices and depends on the machine
 * it runs on.
 */
#include "gui/system/Device.h"
#include "gui/system/EnableServices.h"
#include "gui/system/IAutoJoin.h"
#include "gui/system/OSPermission.h"

#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <gtest/gtest.h>

#include <vector>

namespace qov::system {
namespace {

// The Linux stand-in answers as a device without the host's services.

TEST(LinuxStandIn, AnswersAsADeviceWithoutHostServices) {
    EXPECT_EQ(screenBrightness(), 1.0f);
    EXPECT_FALSE(is5GHzBandSupported());
    EXPECT_FALSE(supportsVibration());
    EXPECT_EQ(packageId(), QCoreApplication::applicationName());
    EXPECT_TRUE(hasOSPermission(OSPermission::Camera));
    std::vector<OSPermissionStatus> statuses;
    requestOSPermission(OSPermission::Contacts,
                        [&](OSPermissionStatus status) { statuses.push_back(status); });
    // Checked without waiting, because the host reports the permission as granted and the callback
    // runs inside the request.
    EXPECT_EQ(statuses, std::vector<OSPermissionStatus>{OSPermissionStatus::Granted});
    EXPECT_FALSE(makeLocationService(nullptr));
}

TEST(LinuxStandIn, TheJoinServiceIsNotSupported) {
    const auto join = makeUnsupportedAutoJoin();
    EXPECT_FALSE(join->isSupported());
    std::vector<AutoConnectResult> results;
    join->join("ssid", "pw", [&](AutoConnectResult r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 1u);
    // Only success and cancellation are ruled out, so the exact failure value may change without
    // breaking the test.
    EXPECT_NE(results[0], AutoConnectResult::succeeded);
    EXPECT_NE(results[0], AutoConnectResult::cancelled);
}

TEST(LinuxStandIn, ReadinessWithoutAnAdapterWaitsForBluetooth) {
    const auto bluetooth = makeBluetoothService(nullptr);
    ASSERT_TRUE(bluetooth);
    // The expectations below hold only without an adapter, so a machine that has one skips them.
    if (bluetooth->isValid()) {
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    }
    EXPECT_FALSE(bluetooth->isPoweredOn());
    test::BoolSource discovery(true);
    EnableServices services(discovery.value);
    // The state may need the event loop to settle, so the test processes events until it appears
    // and only then checks the other flags.
    EXPECT_TRUE(test::processUntil([&] { return services.bluetoothOffDiscoveryActive(); }));
    EXPECT_FALSE(services.ready());
    EXPECT_FALSE(services.isLocationNeeded());
}

} // namespace
} // namespace qov::system
