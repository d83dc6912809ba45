/*
 * Checks the screen, vibration, idle and theme helpers by changing their inputs and watching the
 * result. Those that reach the device are judged by the calls a fake host records, the others by
 * their signals or return values. Application state and the vibration setting come from test
 * sources, so a test can step through foreground and background itself. Tests that depend on time
 * use short limits and process events until a condition holds.
 */
#include "gui/system/Device.h"
#include "gui/system/Haptic.h"
#include "gui/system/IdleDetect.h"
#include "gui/system/MaxBrightness.h"
#include "gui/system/SafeScreen.h"
#include "gui/system/ThemeSelector.h"

#include "HostScope.h"
#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

namespace qov::system {
namespace {

using test::HostScope;

// Takes the list by value, so the removal touches only the copy. Tests use it to ignore brightness
// reads, whose number they leave open.
QStringList without(QStringList calls, const QString& call) {
    calls.removeAll(call);
    return calls;
}

TEST(DeviceFunctions, BrightnessIsFullOrTheSystems) {
    HostScope host;
    // Of these values only 1 passes through. The others, including 1.5 above the range, become -1,
    // which leaves the level to the system.
    for (const float value : {1.0f, 0.5f, 0.0f, 1.5f}) {
        setScreenBrightness(value);
    }
    EXPECT_EQ(host.fake->calls(),
              (QStringList{"setScreenBrightness 1", "setScreenBrightness -1",
                           "setScreenBrightness -1", "setScreenBrightness -1"}));
}

TEST(DeviceFunctions, QueriesGoToTheHost) {
    HostScope host;
    // The fake's default is false, so setting it to true proves the answer comes from the host.
    host.fake->fiveGHz = true;
    host.fake->packageId = "org.example.scan";
    EXPECT_TRUE(is5GHzBandSupported());
    EXPECT_TRUE(supportsVibration());
    EXPECT_TRUE(usesCelsius());
    vibrate();
    // Called without an argument, vibrate() must pass 200 milliseconds to the host.
    EXPECT_TRUE(host.fake->calls().contains("vibrate 200"));
    const QUrl url = appStoreUrl();
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_FALSE(url.host().isEmpty());
    // The package id reported by the host must end up in the id parameter of the store address.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("id"), "org.example.scan");
    EXPECT_EQ(url, storePageUrl());
}

TEST(MaxBrightnessTest, RaisesWhileActiveAndRestoresOnce) {
    HostScope host;
    host.fake->brightness = 0.4f;
    test::StateSource state(Qt::ApplicationInactive);
    MaxBrightness brightness(state.value);
    EXPECT_EQ(without(host.fake->calls(), "getScreenBrightness"), QStringList());
    // Going active raises 0.4 to 1, going inactive restores with -1, and the further step to
    // suspended must not restore a second time.
    state.value.set(Qt::ApplicationActive);
    state.value.set(Qt::ApplicationInactive);
    state.value.set(Qt::ApplicationSuspended);
    EXPECT_EQ(without(host.fake->calls(), "getScreenBrightness"),
              (QStringList{"setScreenBrightness 1", "setScreenBrightness -1"}));
}

TEST(MaxBrightnessTest, FullBrightnessIsLeftAlone) {
    HostScope host;
    host.fake->brightness = 1.0f;
    // Built while already active at full brightness. Nothing was raised, so leaving the foreground
    // must not send -1 either.
    test::StateSource state(Qt::ApplicationActive);
    MaxBrightness brightness(state.value);
    state.value.set(Qt::ApplicationInactive);
    EXPECT_EQ(without(host.fake->calls(), "getScreenBrightness"), QStringList());
}

TEST(HapticTest, VibratesAtMostOncePerInterval) {
    HostScope host;
    test::BoolSource enabled(true);
    Haptic haptic(enabled.value, 500);
    haptic.onVibrate();
    // Relies on both calls falling within the interval of 500, which they do when made back to
    // back.
    haptic.onVibrate(); // inside the interval: dropped
    EXPECT_EQ(host.fake->calls(), QStringList{"vibrate 200"});
    EXPECT_FALSE(haptic.isReady());
    ASSERT_TRUE(test::processUntil([&] { return haptic.isReady(); }));
    haptic.onVibrate();
    EXPECT_EQ(host.fake->calls(), (QStringList{"vibrate 200", "vibrate 200"}));
}

TEST(HapticTest, DisabledDoesNothingAndFollowsItsInput) {
    HostScope host;
    test::BoolSource enabled(false);
    Haptic haptic(enabled.value, 500);
    QSignalSpy changes(&haptic, &Haptic::enabled);
    haptic.onVibrate();
    EXPECT_TRUE(host.fake->calls().isEmpty());
    // A vibration refused because the setting is off does not start the interval, so the helper
    // stays ready.
    EXPECT_TRUE(haptic.isReady());
    enabled.value.set(true);
    // Repeating the same value must not announce a change, so the count stays at 1.
    enabled.value.set(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(haptic.isEnabled());
}

TEST(SafeMargins, FollowScreenAreaWindowAndOrientation) {
    const QRect full(0, 0, 2400, 1080);
    struct Case {
        const char* what;
        QRect available;
        QSize window;
        Qt::ScreenOrientation orientation;
        QMargins expected;
    };
    // Margins are what the free area leaves of the full 2400 by 1080 screen. In the portrait case
    // the left is 10 and the right is 2400 - (10 + 2370) = 20; with both bars the top is 60 and
    // the bottom 1080 - (60 + 900) = 120. Landscape expects the left bar and inverted landscape
    // only the right one. A window of 2000 by 800 fits into 2280 by 900, so it gets no margins
    // although the free area starts at 120, 60.
    const std::vector<Case> cases = {
        {"landscape, bar on the left", QRect(120, 0, 2280, 1080), QSize(2400, 1080),
         Qt::LandscapeOrientation, QMargins(120, 0, 0, 0)},
        {"inverted landscape, bar on the right", QRect(0, 0, 2280, 1080), QSize(2400, 1080),
         Qt::InvertedLandscapeOrientation, QMargins(0, 0, 120, 0)},
        {"inverted landscape ignores a left bar", QRect(120, 0, 2280, 1080), QSize(2400, 1080),
         Qt::InvertedLandscapeOrientation, QMargins(0, 0, 0, 0)},
        {"portrait keeps both sides", QRect(10, 0, 2370, 1080), QSize(2400, 1080),
         Qt::PortraitOrientation, QMargins(10, 0, 20, 0)},
        {"status and navigation bars", QRect(0, 60, 2400, 900), QSize(2400, 1080),
         Qt::PortraitOrientation, QMargins(0, 60, 0, 120)},
        {"window fits the free area", QRect(120, 60, 2280, 900), QSize(2000, 800),
         Qt::LandscapeOrientation, QMargins(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(safeMargins(full, c.available, c.window, c.orientation), c.expected);
    }
}

TEST(SafeScreenTest, AWindowThatFitsHasNoMarginsAndTheWholeArea) {
    SafeScreen screen;
    ASSERT_GT(screen.windowSize().width(), 0);
    QSignalSpy area(&screen, &SafeScreen::availableGeometryChanged);
    QSignalSpy left(&screen, &SafeScreen::leftMarginChanged);
    screen.setWindowSize(QSize(300, 200));
    EXPECT_EQ(
        screen.leftMargin() + screen.topMargin() + screen.rightMargin() + screen.bottomMargin(), 0);
    EXPECT_EQ(screen.availableGeometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(area.count(), 1);
    // The left margin was 0 before the resize and still is, so its signal must stay silent while
    // the area's fires once.
    EXPECT_EQ(left.count(), 0);
    // Setting the same size again must not announce the area a second time.
    screen.setWindowSize(QSize(300, 200));
    EXPECT_EQ(area.count(), 1);
    EXPECT_GT(screen.physicalSize().width(), 0);
}

TEST(IdleDetectTest, FiresOnceAfterALongBackgroundAndNotWhenBuiltThere) {
    test::StateSource state(Qt::ApplicationInactive);
    IdleDetect idle(state.value, nullptr, std::chrono::milliseconds(1));
    QSignalSpy fired(&idle, &IdleDetect::idleForLongTime);
    test::drainEvents();
    EXPECT_EQ(fired.count(), 0); // built in the background: waits for a change

    // Moving from inactive to suspended is still a change within the background, and it is enough
    // to start the wait of one millisecond.
    state.value.set(Qt::ApplicationSuspended);
    ASSERT_TRUE(test::processUntil([&] { return fired.count() == 1; }));
    // Gives a wrongly repeated signal the chance to arrive before the count is checked again.
    test::drainEvents();
    EXPECT_EQ(fired.count(), 1);
}

TEST(IdleDetectTest, GoingActiveCancelsTheSignal) {
    test::StateSource state(Qt::ApplicationActive);
    IdleDetect idle(state.value, nullptr, std::chrono::milliseconds(1));
    QSignalSpy fired(&idle, &IdleDetect::idleForLongTime);
    // No events are processed between these two changes, so a timeout cannot be delivered before
    // the return to active cancels it.
    state.value.set(Qt::ApplicationInactive);
    state.value.set(Qt::ApplicationActive);
    // A detector with the same limit, left in the background: once it has fired, the
    // first one would have too had it not been cancelled.
    test::StateSource other(Qt::ApplicationActive);
    IdleDetect fence(other.value, nullptr, std::chrono::milliseconds(1));
    QSignalSpy fenceFired(&fence, &IdleDetect::idleForLongTime);
    other.value.set(Qt::ApplicationInactive);
    ASSERT_TRUE(test::processUntil([&] { return fenceFired.count() == 1; }));
    EXPECT_EQ(fired.count(), 0);
}

TEST(ThemeSelectorTest, TogglesAndAnnouncesOnlyChanges) {
    ThemeSelector selector;
    QSignalSpy themes(&selector, &ThemeSelector::themeChanged);
    QSignalSpy fonts(&selector, &ThemeSelector::fontChanged);
    EXPECT_EQ(selector.font(), "Roboto");
    EXPECT_EQ(selector.toggleTheme(), "Light");
    EXPECT_EQ(selector.toggleTheme(), "Dark");
    // The second toggle already left the theme at "Dark", so this changes nothing and the count
    // stays at the two toggles.
    selector.setTheme("Dark");
    EXPECT_EQ(themes.count(), 2);
    selector.setTheme("Sepia");
    // From a name that is neither of the pair, toggling goes to "Dark", just as it does from
    // "Light".
    EXPECT_EQ(selector.toggleTheme(), "Dark");
    selector.setFont("Roboto");
    selector.setFont("Lato");
    // "Roboto" is already the font, so only the change to "Lato" is announced.
    EXPECT_EQ(fonts.count(), 1);
}

} // namespace
} // namespace qov::system
