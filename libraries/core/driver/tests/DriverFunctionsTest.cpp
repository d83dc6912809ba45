/*
 * Exercises the small helpers around the driver interface without any connection: logging an error
 * from a completion, calling a driver method through a shared result that accepts one completion,
 * and deleting a driver through its interface. The drivers used here derive from the null driver
 * and complete inside the call, so every check can follow directly on the call it concerns.
 */
#include "core/driver/CallDriverFunction.h"
#include "core/driver/DriverDeleter.h"
#include "core/driver/LogIfError.h"
#include "core/driver/Null.h"
#include "core/log/Hub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov::driver {
namespace {

/// The texts logged at one level while it lives.
class LogCapture {
public:
    // The handler captures this and appends to texts, which is declared before the connection and
    // therefore exists before it is made and outlives it.
    explicit LogCapture(log::Level level)
        : connection_(log::connect(
              level, [this](const log::Info&, const auto& text) { texts.push_back(*text); })) {}
    std::vector<std::string> texts;

private:
    log::Connection connection_;
};

TEST(LogIfError, LogsThePrefixAndTheErrorTextAtLevelError) {
    LogCapture errors(log::Level::error);
    LogCapture warnings(log::Level::warn);
    const LogIfError logIfError("p: ");

    // An empty optional means success and must leave no line.
    logIfError(boost::none);
    EXPECT_TRUE(errors.texts.empty());

    logIfError(Error(ErrorType::timeout, "abc"));
    EXPECT_EQ(errors.texts, std::vector<std::string>{"p: Operation timed out (abc)"});
    EXPECT_TRUE(warnings.texts.empty());

    // Used where a plain completion is expected.
    const Done done = logIfError;
    // The error's own text is empty, yet the parentheses stay: "p: Port is closed ()".
    done(Error(ErrorType::portClosed, ""));
    EXPECT_EQ(errors.texts.back(), "p: Port is closed ()");
}

/// Completes its requests more than once, as a misbehaving driver could.
class Repeating : public Null {
public:
    // Success with 42 comes first, then a failure with a default status, which must not replace
    // it.
    void getStatus(Completion<const StatusInfo&> done) override {
        StatusInfo status;
        status.batteryPercent = 42;
        done(boost::none, status);
        done(Error(ErrorType::failed, "late"), StatusInfo());
    }
    // The reverse order of getStatus: failure first, then success. Together they show that the
    // first completion wins whatever its outcome.
    void ping(const std::string& text, Done done) override {
        pinged = text;
        done(Error(ErrorType::failed, "refused"));
        done(boost::none);
    }
    std::string pinged;
};

TEST(CallDriverFunction, ForwardsArgumentsAndOnlyTheFirstCompletion) {
    Repeating driver;
    std::vector<int> batteries;
    std::vector<bool> failures;
    auto status =
        std::make_shared<AsyncResult<void(const boost::optional<Error>&, const StatusInfo&)>>(
            [&](const boost::optional<Error>& error, const StatusInfo& s) {
                failures.push_back(error.has_value());
                batteries.push_back(s.batteryPercent);
            });
    callDriverFunction(driver, status, &IDriver::getStatus);
    // A second forwarded completion would have added an entry here and to failures.
    EXPECT_EQ(batteries, std::vector<int>{42});
    EXPECT_EQ(failures, std::vector<bool>{false});
    EXPECT_TRUE(status->isDone());

    std::vector<std::string> errors;
    auto ping = std::make_shared<AsyncResult<void(const boost::optional<Error>&)>>(
        [&](const boost::optional<Error>& error) {
            errors.push_back(error ? toString(*error) : "success");
        });
    callDriverFunction(driver, ping, &IDriver::ping, std::string("hello"));
    EXPECT_EQ(driver.pinged, "hello");
    EXPECT_EQ(errors, std::vector<std::string>{"Operation failed (refused)"});
}

TEST(CallDriverFunction, ResultSeesTheNullDriversAnswer) {
    Null driver;
    // Starts with a marker, so the empty address that follows proves the callback ran and did not
    // fail.
    std::vector<std::string> addresses{"unset"};
    auto connect =
        std::make_shared<AsyncResult<void(const boost::optional<Error>&, const std::string&)>>(
            [&](const boost::optional<Error>& error, const std::string& address) {
                addresses.push_back(error ? "failed" : address);
            });
    callDriverFunction(driver, connect, &IDriver::connect, std::string("::1"),
                       static_cast<unsigned short>(80), 0L, std::chrono::milliseconds(10));
    EXPECT_EQ(addresses, (std::vector<std::string>{"unset", ""}));
}

/// Reports its own destruction.
class Watched : public Null {
public:
    // Keeps a reference, so the flag must outlive the driver.
    explicit Watched(bool& destroyed) : destroyed_(destroyed) {}
    ~Watched() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

TEST(DriverDeleter, DestroysThroughTheInterfaceAndIgnoresNull) {
    bool destroyed = false;
    DriverPtr driver(new Watched(destroyed));
    driver.reset();
    EXPECT_TRUE(destroyed);
    // Called directly, since a std::unique_ptr that holds null never invokes its deleter.
    DriverDeleter()(nullptr);
}

} // namespace
} // namespace qov::driver
