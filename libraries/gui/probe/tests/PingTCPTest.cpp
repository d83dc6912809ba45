#include "gui/probe/PingTCP.h"

#include "ConnectedCore.h"
#include "SettingsInputs.h"
#include "core/testsupport/LogRecords.h"

#include <QDateTime>
#include <QTimer>

#include <gtest/gtest.h>

namespace qov {
namespace {

using namespace std::chrono_literals;

QDateTime parseStamp(const std::string& text) {
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), "yyyy:MM:dd:HH:mm:ss");
    t.setTimeSpec(Qt::UTC);
    return t;
}

/// Lets the event loop run for `ms` of timer time, by waiting on a single-shot timer.
void runFor(int ms) {
    bool fired = false;
    QTimer::singleShot(ms, [&] { fired = true; });
    test::processUntil([&] { return fired; });
}

TEST(PingTCP, PingsWithTheUtcTimeOnlyWhileTheFirmwareMatches) {
    probe::test::ConnectedCore scanner;
    probe::test::SettingsInputs inputs;
    PingTCP ping(*scanner.core, inputs.firmwareMatches, nullptr, 10ms);
    EXPECT_FALSE(ping.isPinging());
    runFor(50);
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

    inputs.firmwareMatches.set(false);
    EXPECT_FALSE(ping.isPinging());
    const auto sent = scanner.driver->pings().size();
    runFor(50);
    EXPECT_EQ(scanner.driver->pings().size(), sent);
}

TEST(PingTCP, AFailedPingIsLoggedEvenAfterPingingStopped) {
    probe::test::ConnectedCore scanner;
    scanner.driver->setError("ping", driver::Error(driver::ErrorType::timeout, "no answer"));
    scanner.driver->setReply("ping", test::FakeDriver::Reply::hold);
    test::LogRecords errors;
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
