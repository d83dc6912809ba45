/*
 * Checks the path of a log record from a QOV_LOG site to the receivers connected to its level. A
 * test connects receivers, keeps the returned handles, logs through the macro and compares what
 * arrived. Levels are state shared by the whole process, so a handle that outlived its test would
 * leave its level enabled for the tests after it.
 */
#include "core/log/Log.h"
#include "core/log/Hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <locale>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qov::log {
namespace {

struct Record {
    std::string file;
    int line;
    std::string function;
    std::string text;
};

/// Collects what reaches one level.
class Sink {
public:
    // The receiver captures this, so the sink must outlive the handle. The tests declare the sink
    // first, which destroys the handle first.
    Connection connectTo(Level level) {
        return connect(level,
                       [this](const Info& info, const std::shared_ptr<const std::string>& t) {
                           std::lock_guard<std::mutex> lock(mutex_);
                           // Record owns its strings, so they stay valid after the call returns.
                           records_.push_back({info.file, info.line, info.function, *t});
                       });
    }
    // Returns a copy made under the lock, so a caller can inspect it while further records arrive.
    std::vector<Record> records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

const Level allLevels[] = {Level::fatal, Level::error,    Level::warn,  Level::info,
                           Level::debug, Level::realtime, Level::trace, Level::monitor};

TEST(LogHub, LevelsAreDisabledUntilSomeoneListens) {
    for (const Level level : allLevels) {
        EXPECT_FALSE(isEnabled(level)) << static_cast<int>(level);
    }
}

TEST(LogHub, InvalidLevelsConnectNothingAndReachNobody) {
    Sink sink;
    std::vector<Connection> all;
    // With a receiver on each listed level, a record wrongly mapped from an invalid level to one
    // of them would show up in the sink.
    for (const Level level : allLevels) {
        all.push_back(sink.connectTo(level));
    }
    for (const int raw : {-1, 8, 1000}) {
        const auto level = static_cast<Level>(raw);
        EXPECT_FALSE(isEnabled(level));
        EXPECT_EQ(connect(level, [](const Info&, const std::shared_ptr<const std::string>&) {}),
                  nullptr);
        // Publishing directly skips the enabled check that the macro makes, so both routes are
        // tried.
        publish(level, Info{"f", 1, "g"}, "lost");
        QOV_LOG_AT(level) << "lost too";
    }
    EXPECT_TRUE(sink.records().empty());
}

TEST(LogHub, AReceiverStaysConnectedWhileAnyCopyOfItsHandleLives) {
    Sink first;
    Sink second;
    Connection a = first.connectTo(Level::debug);
    Connection b = second.connectTo(Level::debug);
    Connection copyOfA = a;
    EXPECT_TRUE(isEnabled(Level::debug));

    b.reset();
    EXPECT_TRUE(isEnabled(Level::debug));
    a.reset();
    EXPECT_TRUE(isEnabled(Level::debug)) << "the copy still holds the receiver";
    QOV_LOG(debug) << "one";
    // This was the last handle on the level, so "two" below reaches nobody and first keeps its
    // single record.
    copyOfA.reset();
    EXPECT_FALSE(isEnabled(Level::debug));
    QOV_LOG(debug) << "two";

    ASSERT_EQ(first.records().size(), 1u);
    EXPECT_EQ(first.records()[0].text, "one");
    EXPECT_TRUE(second.records().empty());
}

TEST(LogHub, RecordsCarryShortenedFileLineAndFunctionToTheirLevelOnly) {
    Sink info;
    Sink debug;
    const auto infoConnection = info.connectTo(Level::info);
    const auto debugConnection = debug.connectTo(Level::debug);

    // The log statement must stay directly below this line, because its line number is predicted
    // as __LINE__ + 1.
    const int line = __LINE__ + 1;
    QOV_LOG(info) << "count " << 42 << ", ratio " << 1.5 << ", name " << std::string("x");

    const auto records = info.records();
    ASSERT_EQ(records.size(), 1u);
    const Record& r = records[0];
    EXPECT_EQ(r.text, "count 42, ratio 1.5, name x");
    EXPECT_EQ(r.line, line);
    // GoogleTest places a test's body in a member function named TestBody.
    EXPECT_EQ(r.function, "TestBody");
    // Needs "libraries" to be the first root directory in the compiled path; under
    // /x/tests/libraries/ the cut would come at "tests" instead.
    EXPECT_EQ(r.file, "libraries/core/log/tests/LogTest.cpp");
    EXPECT_TRUE(debug.records().empty());
}

TEST(LogHub, ReceiversOfOneLevelRunInConnectionOrder) {
    std::vector<int> order;
    const auto first = connect(Level::warn, [&](const Info&, const auto&) { order.push_back(1); });
    const auto second = connect(Level::warn, [&](const Info&, const auto&) { order.push_back(2); });
    QOV_LOG(warn) << "x";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(LogHub, ADisabledSiteFormatsNothing) {
    int evaluated = 0;
    const auto message = [&] {
        ++evaluated;
        return "text";
    };
    // No receiver is connected yet, so the streamed operands are not even evaluated and the
    // counter stays 0.
    QOV_LOG(trace) << message();
    EXPECT_EQ(evaluated, 0);

    Sink sink;
    const auto connection = sink.connectTo(Level::trace);
    QOV_LOG(trace) << message();
    EXPECT_EQ(evaluated, 1);
}

TEST(LogHub, AThrowingReceiverDoesNotMakeTheSiteThrow) {
    // The exception has to be stopped inside LogLine's destructor: destructors are noexcept by
    // default, so one that escaped would terminate the process.
    const auto connection = connect(Level::error, [](const Info&, const auto&) {
        throw std::runtime_error("receiver failed");
    });
    EXPECT_NO_THROW(QOV_LOG(error) << "x");
}

TEST(LogHub, NumbersIgnoreTheProcessLocale) {
    // Under this facet 1.5 would print as "1,5" and 1234567 as "1.234.567", since "\3" groups
    // digits in threes.
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // Set before logging, because a string stream takes the global locale when it is constructed.
    // The new locale owns the facet and deletes it.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    Sink sink;
    const auto connection = sink.connectTo(Level::info);
    QOV_LOG(info) << 1.5 << ' ' << 1234567;
    // Restored before the assertions, since a failing ASSERT_EQ returns at once and would leave
    // the locale changed for later tests.
    std::locale::global(previous);

    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].text, "1.5 1234567");
}

TEST(LogHub, ConnectingAndReleasingWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 4; ++i) {
        loggers.emplace_back([&] {
            while (!stop.load()) {
                QOV_LOG(realtime) << "tick " << 1;
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        auto connection = connect(
            Level::realtime, [](const Info&, const auto& text) { ASSERT_EQ(*text, "tick 1"); });
        // This thread still holds the handle, so the level must be enabled whatever the loggers
        // are doing.
        ASSERT_TRUE(isEnabled(Level::realtime));
        std::this_thread::yield();
        connection.reset();
    }
    // Must come before the joins, as the loggers loop until they see it.
    stop = true;
    for (auto& t : loggers) {
        t.join();
    }
    EXPECT_FALSE(isEnabled(Level::realtime));
}

} // namespace
} // namespace qov::log
