#include "gui/probe/PingTCP.h"

#include "ConnectedCore.h"
#include "SettingsInputs.h"
#include "core/testsupport/LogRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace qov {
namespace {

using namespace std::chrono_literals;

QDateTime parseStamp(const std::string& text) {
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), "yyyy:MM:dd:HH:mm:ss");
    t.setTimeSpec(Qt::UTC);
    return t;
}

/// Notes the timer of each tick it is given.
class TickRecorder : public PingTCP {
public:
    using PingTCP::PingTCP;
    int lastTimer = -1;

protected:
    void timerEvent(QTimerEvent* event) override {
        lastTimer = event->timerId();
        PingTCP::timerEvent(event);
    }
};

/// Hands `ping` a tick of `timer`, as a timer that was due would.
void tick(PingTCP& ping, int timer) {
    QTimerEvent event(timer);
    QCoreApplication::sendEvent(&ping, &event);
}

TEST(PingTCP, PingsWithTheUtcTimeOnlyWhileTheFirmwareMatches) {
    probe::test::ConnectedCore scanner;
    probe::test::SettingsInputs inputs;
    TickRecorder ping(*scanner.core, inputs.firmwareMatches, nullptr, 10ms);
    // No timer runs, and a tick of some other timer sends nothing.
    EXPECT_FALSE(ping.isPinging());
    tick(ping, 4242);
    test::drainEvents();
    EXPECT_TRUE(scanner.driver->pings().empty());

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    inputs.firmwareMatches.set(true);
    ASSERT_TRUE(test::processUntil([&] { return scanner.driver->pings().size() >= 3; }));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    for (const std::string& text : scanner.driver->pings()) {
        const QDateTime stamp = parseStamp(text);
        ASSERT_TRUE(stamp.isValid()) << text;
        EXPECT_TRUE(before <= stamp && stamp <= after) << text;
    }

    // The timer stops, and a tick of it that was already on its way sends nothing.
    inputs.firmwareMatches.set(false);
    EXPECT_FALSE(ping.isPinging());
    const auto sent = scanner.driver->pings().size();
    ASSERT_NE(ping.lastTimer, -1);
    tick(ping, ping.lastTimer);
    test::drainEvents();
    EXPECT_EQ(scanner.driver->pings().size(), sent);
}

TEST(PingTCP, AFailedPingIsLoggedEvenAfterPingingStopped) {
    // Before the core, on whose thread failed pings are logged until it goes.
    test::LogRecords errors;
    probe::test::ConnectedCore scanner;
    scanner.driver->setError("ping", driver::Error(driver::ErrorType::timeout, "no answer"));
    scanner.driver->setReply("ping", test::FakeDriver::Reply::hold);
    probe::test::SettingsInputs inputs(QString(), false, true);
    PingTCP ping(*scanner.core, inputs.firmwareMatches, nullptr, 10ms);
    ASSERT_TRUE(test::processUntil([&] { return scanner.driver->held("ping") >= 1; }));
    inputs.firmwareMatches.set(false);
    EXPECT_TRUE(errors.texts().empty());

    ASSERT_TRUE(scanner.driver->answer("ping"));
    ASSERT_TRUE(test::processUntil([&] { return !errors.texts().empty(); }));
    EXPECT_EQ(errors.texts().front(), "Ping failed: Operation timed out (no answer)");
    // Pinging goes on after failures: each held ping is one more tick.
    inputs.firmwareMatches.set(true);
    const auto held = scanner.driver->held("ping");
    ASSERT_TRUE(test::processUntil([&] { return scanner.driver->held("ping") > held; }));
}

} // namespace
} // namespace qov
