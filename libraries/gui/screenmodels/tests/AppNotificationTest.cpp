/*
 * Drives AppNotification with a clock set by hand and timer events sent by hand, so expiry is
 * tested without waiting. The fixture's now is what the model reads as the time; a tick moves it
 * and then sends the model an event carrying its current timer id. The tests compare the active
 * flag row by row and the log of model signals. Plain notifications go away with age, while owned
 * ones, addressed by sender and number, are shown and hidden through their message.
 */
#include "core/testsupport/ModelLog.h"

#include "gui/screenmodels/AppNotification.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>

namespace qov::model {

/// Any object that tells the user something, as the application's objects do.
class Notifier : public QObject {
    Q_OBJECT
signals:
    // The parameter types have to match the SIGNAL() text in the last test, because string
    // connections compare the spelled signature.
    void notify(NotificationType type, QString message);
};

namespace {

using test::SignalLog;

// The same numbers appear in the expected log lines, where "change 0 [258]" is a change of
// activeRole in row 0.
constexpr int notificationMessageRole = 257;
constexpr int activeRole = 258;
constexpr int btnTextRole = 259;
constexpr int typeRole = 260;

// The order of the members matters: the model's clock reads now, and the tester and the log point
// at the model, so each is built after what it uses and destroyed before it.
struct AppNotificationTest : ::testing::Test {
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    AppNotification model{nullptr, [this] { return now; }};
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&model);
    SignalLog log{&model};

    /// One timer tick, `ms` after the last.
    void tick(int ms = AppNotification::tickMs) { tickAt(now.addMSecs(ms)); }
    void tickAt(const QDateTime& time) {
        // The clock moves before the event is sent, since the model reads the time while handling
        // it.
        now = time;
        // A negative id means that no timer runs and a tick would be meaningless. The assertion
        // leaves just this helper, not the calling test.
        ASSERT_GE(model.timerId(), 0);
        QTimerEvent event(model.timerId());
        QCoreApplication::sendEvent(&model, &event);
    }

    QList<bool> active() const {
        QList<bool> result;
        for (int r = 0; r < model.rowCount(); ++r) {
            result << model.index(r, 0).data(activeRole).toBool();
        }
        return result;
    }
};

TEST_F(AppNotificationTest, TheFirstNotificationIsShownInsideTheCall) {
    model.newNotification(NotificationType::warn, "Battery low");
    EXPECT_EQ(active(), QList<bool>{true});
    EXPECT_GE(model.timerId(), 0);
    // The row is inserted inactive and then switched on, both before the call returns.
    EXPECT_EQ(log.take(), (QStringList{"insert 0", "change 0 [258]"}));
    EXPECT_EQ(model.index(0, 0).data(notificationMessageRole).toString(), "Battery low");
    EXPECT_EQ(model.index(0, 0).data(typeRole).toInt(), 1);
    EXPECT_EQ(model.property("transitionDuration").toInt(), 250);
}

TEST_F(AppNotificationTest, ANewNotificationIsShownTwoTicksLater) {
    model.newNotification(NotificationType::info, "first");
    // The second notification must be newer, because of equal times the earlier one would stay
    // shown.
    now = now.addMSecs(100);
    model.newNotification(NotificationType::error, "second");
    EXPECT_EQ(active(), (QList<bool>{true, false}));
    // The first tick hides the old notification and the second shows the new one, so one tick
    // passes with nothing shown.
    tick();
    EXPECT_EQ(active(), (QList<bool>{false, false}));
    tick();
    EXPECT_EQ(active(), (QList<bool>{false, true}));
}

TEST_F(AppNotificationTest, APlainNotificationIsShownForThreeSecondsAndKeptForFive) {
    model.newNotification(NotificationType::info, "timed");
    // Whole seconds since creation: 3 still shown, 4 hidden, 5 kept, 6 removed.
    const struct {
        int seconds;
        int rows;
        bool active;
    } steps[] = {{1, 1, true}, {3, 1, true}, {4, 1, false}, {5, 1, false}, {6, 0, false}};
    // Kept apart because tickAt overwrites now; the steps all count from the creation time.
    const QDateTime created = now;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seconds);
        tickAt(created.addSecs(step.seconds));
        ASSERT_EQ(model.rowCount(), step.rows);
        if (step.rows > 0) {
            EXPECT_EQ(active().value(0), step.active);
        }
    }
    // Removing the last row stops the timer.
    EXPECT_EQ(model.timerId(), -1);
}

TEST_F(AppNotificationTest, OfEqualTimesTheEarlierIsShownAndAnOlderOneComesBack) {
    QObject owner;
    model.registerNotification(&owner, 4, NotificationType::info, "owned");
    // This moves the clock on, so a and b are newer than the owned notification but equal to each
    // other.
    tick();
    model.newNotification(NotificationType::info, "a");
    model.newNotification(NotificationType::info, "b");
    tick();
    tick();
    EXPECT_EQ(active(), (QList<bool>{false, true, false}));
    // Once both plain ones expire the owned one is shown again.
    tick(4000);
    // A swap takes two ticks: the one above hides the expired notification and this one shows the
    // owned one. The plain rows are hidden but still listed, so the list keeps three entries.
    tick();
    EXPECT_EQ(active(), (QList<bool>{true, false, false}));
}

TEST_F(AppNotificationTest, OwnedNotificationsAreShownAndHiddenByTheirOwner) {
    QObject owner;
    // An empty message registers the notification hidden, so no timer is started.
    model.registerNotification(&owner, 7, NotificationType::error, "");
    EXPECT_EQ(model.timerId(), -1);
    EXPECT_EQ(active(), QList<bool>{false});

    // The clock is set directly, as tick() would fail its assertion with no timer running.
    now = now.addSecs(60);
    model.updateNotification(&owner, 7, "Connection lost");
    EXPECT_EQ(active(), QList<bool>{true});
    model.setButtonText(&owner, 7, "Retry");
    // Repeating the same text must not signal again; the log below holds a single change of role
    // 259.
    model.setButtonText(&owner, 7, "Retry");
    EXPECT_EQ(log.take(),
              (QStringList{"insert 0", "change 0 [257]", "change 0 [258]", "change 0 [259]"}));

    // Owned notifications never expire.
    tick(10000);
    EXPECT_EQ(active(), QList<bool>{true});

    // Emptying the message hides the notification at the next tick, not inside the call, and the
    // row keeps its last text.
    model.updateNotification(&owner, 7, "");
    EXPECT_EQ(active(), QList<bool>{true});
    tick();
    EXPECT_EQ(active(), QList<bool>{false});
    // A hidden owned notification does not keep the timer running.
    EXPECT_EQ(model.timerId(), -1);
    EXPECT_EQ(model.index(0, 0).data(notificationMessageRole).toString(), "Connection lost");
    EXPECT_EQ(model.index(0, 0).data(btnTextRole).toString(), "Retry");

    QSignalSpy clicked(&model, &AppNotification::buttonClicked);
    // The button is matched by its exact text, so "retry" reaches nobody. The press arrives
    // although the notification is hidden by now.
    model.doButtonClick("Retry");
    model.doButtonClick("retry");
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QObject*>(), &owner);
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 7);
}

TEST_F(AppNotificationTest, AGoneSenderIsHiddenAndNeverReachesButtonClicked) {
    auto watched = std::make_unique<QObject>();
    auto unwatched = std::make_unique<QObject>();
    QObject living;
    model.registerNotification(watched.get(), 1, NotificationType::warn, "watched");
    model.setButtonText(watched.get(), 1, "Retry");
    // The first sender is watched and the second is not, so that both ways of noticing a gone
    // sender are covered.
    model.watchSender(watched.get(), 1);
    model.registerNotification(unwatched.get(), 2, NotificationType::warn, "unwatched");
    model.setButtonText(unwatched.get(), 2, "Retry");
    model.registerNotification(&living, 3, NotificationType::warn, "living");
    model.setButtonText(&living, 3, "Retry");
    tick();
    tick();
    ASSERT_EQ(active(), (QList<bool>{true, false, false}));

    watched.reset();
    unwatched.reset();
    // A sender at a reused address is not the gone one.
    QObject stranger;
    // The number 1 is the same but the sender differs, so row 0 must keep its text "watched".
    model.updateNotification(&stranger, 1, "not mine");
    tick();
    tick();
    EXPECT_EQ(active(), (QList<bool>{false, false, true}));
    // Rows of gone senders are hidden but not removed.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data(notificationMessageRole).toString(), "watched");

    QSignalSpy clicked(&model, &AppNotification::buttonClicked);
    // All three rows carry "Retry", yet a single signal comes out, for the sender still alive.
    model.doButtonClick("Retry");
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QObject*>(), &living);
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 3);
}

TEST_F(AppNotificationTest, ATypeOutsideTheTableReadsMinusOne) {
    model.newNotification(static_cast<NotificationType>(5), "odd");
    model.newNotification(NotificationType::error, "error");
    EXPECT_EQ(model.index(0, 0).data(typeRole).toInt(), -1);
    EXPECT_EQ(model.index(1, 0).data(typeRole).toInt(), 2);
    // 261 is one past the last role and gives an invalid value.
    EXPECT_FALSE(model.index(0, 0).data(261).isValid());
}

TEST_F(AppNotificationTest, NotifySignalsReachTheSlotByNameAcrossAQueue) {
    Notifier notifier;
    // A string connection is resolved at run time. It fails if the slot is not found by this
    // signature, or if an argument type is unknown to the meta-type system and so cannot be
    // queued.
    ASSERT_TRUE(QObject::connect(&notifier, SIGNAL(notify(NotificationType, QString)), &model,
                                 SLOT(newNotification(NotificationType, QString)),
                                 Qt::QueuedConnection));
    emit notifier.notify(NotificationType::error, "Upload failed");
    // The call waits in the event queue until sendPostedEvents runs it.
    EXPECT_EQ(model.rowCount(), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data(typeRole).toInt(), 2);
    EXPECT_EQ(model.index(0, 0).data(notificationMessageRole).toString(), "Upload failed");
}

} // namespace
} // namespace qov::model

#include "AppNotificationTest.moc"
