/*
 * Drives a sleep countdown with announcements, connection changes and a clock that only the test
 * moves. The countdown's signals go into one list, so a test checks their texts and their order
 * together. Changing `now` has no effect by itself: the countdown sees it when its next tick runs
 * in the event loop or when a call such as a disconnect reads the clock. Tests therefore either
 * wait for a tick or show that none was needed.
 */
#include "gui/probe/Sleep.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::probe {
namespace {

using namespace std::chrono_literals;
using Type = driver::ShutdownType;

const QString idle30 =
    QStringLiteral("The scanner is idle and will go to sleep in <b>30</b> second(s).");

/// A countdown on a clock the test moves, ticking every 10 ms; records the signals in order.
class SleepTest : public ::testing::Test {
protected:
    SleepTest() : start(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0))), now(start) {
        QObject::connect(&sleep, &Sleep::probeHasShutdown,
                         [this] { events.push_back("shutdown"); });
        QObject::connect(&sleep, &Sleep::notify, [this](NotificationType type, QString text) {
            // A notice is stored as bare text, while banner and notification changes get a prefix,
            // so the list shows by which signal a text came.
            EXPECT_EQ(type, NotificationType::info);
            events.push_back(text.toStdString());
        });
        QObject::connect(&sleep, &Sleep::stopProbeSleep, [this] { events.push_back("stop"); });
        QObject::connect(&sleep, &Sleep::bannerMessageChanged, [this](QString text) {
            events.push_back("banner " + text.toStdString());
        });
        QObject::connect(&sleep, &Sleep::notificationMessageChanged, [this](QString text) {
            events.push_back("notification " + text.toStdString());
        });
    }

    void announce(Type type, int seconds) {
        // The moved clock is passed as the time of the announcement, so the deadline lies
        // `seconds` after the current `now`.
        sleep.probeWillSleep(ShutdownInfo{type, seconds}, now);
    }
    /// Moves the clock and waits for the tick that reads it.
    void advance(int seconds) {
        // Earlier signals are still in the list, so the wait looks for growth beyond this size.
        // The result of the wait is not checked here; a tick that records nothing shows up in the
        // caller's expectations.
        const auto before = events.size();
        now = now.addSecs(seconds);
        test::processUntil([&] { return events.size() > before; });
    }

    // The order of these members matters: `now` is copied from `start`, and the clock given to
    // `sleep` reads `now`.
    QDateTime start;
    QDateTime now;
    Sleep sleep{nullptr, [this] { return now; }, 10ms};
    std::vector<std::string> events;
};

TEST_F(SleepTest, IdleBannerCountsDownThenTheScannerSleepsWithoutNotice) {
    sleep.onProbeConnected(true);
    announce(Type::noImaging, 30);
    EXPECT_EQ(sleep.bannerMessage(), idle30);
    EXPECT_TRUE(sleep.notificationMessage().isEmpty());
    EXPECT_TRUE(sleep.isCounting());

    advance(1);
    EXPECT_EQ(sleep.bannerMessage(),
              QStringLiteral("The scanner is idle and will go to sleep in <b>29</b> second(s)."));
    // 1 + 29 seconds reach the deadline of 30. The shutdown is reported before the banner is
    // emptied, and no notice comes between them.
    advance(29);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "banner " + idle30.toStdString(),
                          "banner The scanner is idle and will go to sleep in <b>29</b> second(s).",
                          "shutdown", "banner "}));
    EXPECT_FALSE(sleep.isCounting());
}

TEST_F(SleepTest, EachReasonsCountdownAndPowerOffNotice) {
    struct Case {
        Type type;
        std::string countdown; ///< "" for none
        std::string notice;    ///< "" for none
    };
    // The rounds share one fixture, so each must leave the countdown ready for the next
    // announcement.
    for (const Case& c : {
             Case{Type::temperatureTooHigh,
                  "notification The scanner is too hot and will power off in <b>10</b> second(s).",
                  "The scanner is too hot and has powered off."},
             Case{Type::batteryLow,
                  "notification The battery is too low and the scanner and will power off in "
                  "<b>10</b> second(s).",
                  "The battery is too low and the scanner has powered off."},
             Case{Type::buttonPress, "", "The scanner powered off via a button press."},
             Case{Type::noConnection, "", ""},
         }) {
        events.clear();
        sleep.onProbeConnected(true);
        announce(c.type, 10);
        // A reason without a countdown text still counts down.
        EXPECT_TRUE(sleep.isCounting()) << c.notice;
        std::vector<std::string> expected;
        if (!c.countdown.empty()) {
            expected.push_back(c.countdown);
        }
        EXPECT_EQ(events, expected);
        // Jumping the full 10 seconds at once keeps texts for 9, 8 and so on out of the list, so
        // it can be compared exactly.
        now = now.addSecs(10);
        ASSERT_TRUE(test::processUntil([&] { return !sleep.isCounting(); })) << c.notice;
        expected.push_back("shutdown");
        if (!c.notice.empty()) {
            expected.push_back(c.notice);
        }
        // The text is emptied last, after the notice, and the signal appears only where a text had
        // been set.
        if (!c.countdown.empty()) {
            expected.push_back("notification ");
        }
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(sleep.bannerMessage().isEmpty());
        EXPECT_TRUE(sleep.notificationMessage().isEmpty());
    }
}

TEST_F(SleepTest, ZeroSecondsReportsThePowerOffAtOnce) {
    sleep.onProbeConnected(true);
    // The event loop is not run here, so the report must come from within the call itself, without
    // any countdown text.
    announce(Type::batteryLow, 0);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "shutdown", "The battery is too low and the scanner has powered off."}));
    EXPECT_FALSE(sleep.isCounting());
}

TEST_F(SleepTest, EndsSilentlyWhenDisconnectedOrCancelled) {
    // Not connected: the announcement is dropped at once and never reported.
    announce(Type::temperatureTooHigh, 20);
    EXPECT_FALSE(sleep.isCounting());
    sleep.onProbeConnected(true);
    // 30 seconds is past the dropped deadline of 20, so the disconnect below would report a
    // power-off if the announcement had been kept.
    now = now.addSecs(30);
    sleep.onProbeConnected(false);
    EXPECT_TRUE(events.empty());

    sleep.onProbeConnected(true);
    announce(Type::temperatureTooHigh, 20);
    sleep.onProbeConnected(false);
    EXPECT_FALSE(sleep.isCounting());
    EXPECT_TRUE(sleep.notificationMessage().isEmpty());
    EXPECT_EQ(events.size(), 2u) << "the text came and went; no notice";

    events.clear();
    sleep.onProbeConnected(true);
    announce(Type::noImaging, 30);
    // Cancelling empties the banner first and then asks for the sleep to be stopped; the
    // disconnect above sends no such request.
    sleep.cancelSleep();
    EXPECT_EQ(events,
              (std::vector<std::string>{"banner " + idle30.toStdString(), "banner ", "stop"}));
    EXPECT_FALSE(sleep.isCounting());
}

TEST_F(SleepTest, DisconnectAfterTheDeadlineReportsThePowerOff) {
    sleep.onProbeConnected(true);
    announce(Type::buttonPress, 5);
    // 6 seconds is past the deadline of 5, so the disconnect counts as the announced power-off.
    // Before the deadline it would end the countdown silently.
    now = now.addSecs(6); // no tick has run yet
    sleep.onProbeConnected(false);
    EXPECT_EQ(events, (std::vector<std::string>{"shutdown",
                                                "The scanner powered off via a button press."}));
}

TEST_F(SleepTest, ANegativeCountIsDroppedAndLogged) {
    sleep.onProbeConnected(true);
    announce(Type::noImaging, 30);
    // Recording starts after the valid announcement, so the single warning expected below belongs
    // to the negative one.
    test::LogRecords warnings(log::Level::warn);
    announce(Type::batteryLow, -5);
    EXPECT_EQ(sleep.bannerMessage(), idle30) << "the running countdown is kept";
    EXPECT_EQ(events.size(), 1u);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_NE(warnings.texts()[0].find("-5"), std::string::npos);
}

} // namespace
} // namespace qov::probe
