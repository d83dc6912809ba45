/*
 * Checks the helpers that start a driver request and route its answer into a shared Result: the
 * plain call, the two cancellers and the blocking wait. Each test scripts a FakeDriver by request
 * name, starts the request with a Result from recording() and compares the recorded Outcomes,
 * which hold an error code, a message and a value, with code -1 for success. Replies and errors
 * have to be set before the request, since the fake looks them up while the request is being made.
 */
#include "core/facade/detail/DriverCalls.h"
#include "FakeDriver.h"
#include "Recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qov::facade {
namespace {

using driver::Error;
using driver::ErrorType;
using test::FakeDriver;

using test::Outcome;
using test::outcomeOf;

// The Result keeps only a reference to the recorder, so the recorder has to outlive it. Casting
// the values to long lets one Outcome type serve bool, port and empty results.
template <class... Values>
std::shared_ptr<Result<Values...>> recording(test::Recorder<Outcome>& answers) {
    return std::make_shared<Result<Values...>>(
        [&answers](const boost::optional<Error>& error, Values... values) {
            answers.add(outcomeOf(error, static_cast<long>(values)...));
        });
}

TEST(CallDriverFunction, FailureCarriesDefaultValues) {
    FakeDriver driver;
    driver.userFunctionDone = true;
    driver.streamPort = 4000;
    driver.setError("runUserFunction", Error(ErrorType::failed, "no"));
    driver.setError("getMulticastInfo", Error(ErrorType::exception, "bad"));

    test::Recorder<Outcome> answers;
    driver::callDriverFunction(driver, recording<bool>(answers), &driver::IDriver::runUserFunction,
                               driver::UserFunction::freeze);
    driver::callDriverFunction(driver, recording<unsigned short>(answers),
                               &driver::IDriver::getMulticastInfo, std::string("::1"));
    driver.setError("runUserFunction", boost::none);
    driver::callDriverFunction(driver, recording<bool>(answers), &driver::IDriver::runUserFunction,
                               driver::UserFunction::freeze);
    // The fake passes true and 4000 along with its errors, yet 0 is recorded for both. Once the
    // error is cleared, the same true arrives as 1.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{3, "no", 0}, {1, "bad", 0}, {-1, "", 1}}));
}

TEST(CallDriverFunction, NullDriverCompletesInsideTheCall) {
    driver::Null driver;
    test::Recorder<Outcome> answers;
    auto result = recording<unsigned short>(answers);
    driver::callDriverFunction(driver, result, &driver::IDriver::getMulticastInfo, std::string());
    EXPECT_TRUE(result->isDone());
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 0}}));
}

TEST(MakeCanceller, CancelsOnceAndDropsTheLateAnswer) {
    FakeDriver driver;
    driver.setReply("runUserFunction", FakeDriver::Reply::hold);
    test::Recorder<Outcome> answers;
    auto result = recording<bool>(answers);
    driver::callDriverFunction(driver, result, &driver::IDriver::runUserFunction,
                               driver::UserFunction::freeze);
    const auto cancel = makeCanceller(result);
    cancel();
    cancel();
    EXPECT_TRUE(driver.answer("runUserFunction"));
    // The held request does answer after the cancel, but it meets a completed Result, so the
    // single Outcome with code 4 stays alone.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{4, "", 0}}));

    // After a completion a canceller does nothing.
    test::Recorder<Outcome> done;
    auto answered = recording<>(done);
    (*answered)(boost::none);
    makeCanceller(answered)();
    EXPECT_EQ(done.values(), (std::vector<Outcome>{{-1, "", 0}}));
}

TEST(BuildDualCancel, StopsTheDriverBeforeCompleting) {
    std::vector<std::string> order;
    auto result = std::make_shared<Result<>>([&order](const boost::optional<Error>& error) {
        // The error is dereferenced unchecked, which relies on the cancel being the only
        // completion here and carrying an error.
        order.push_back("result " + std::to_string(static_cast<int>(error->code)));
    });
    const auto cancel = buildDualCancel([&order] { order.push_back("driver"); }, result);
    cancel();
    cancel();
    // The driver's canceller runs on both calls, the result completes only on the first.
    EXPECT_EQ(order, (std::vector<std::string>{"driver", "result 4", "driver"}));

    // Without a driver canceller it still completes.
    test::Recorder<Outcome> answers;
    buildDualCancel({}, recording<>(answers))();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{4, "", 0}}));
}

// Runs ping through the blocking wait. True means the result is already complete, through an
// error, a time-out or another party; false means ping succeeded and the result is still open for
// the caller.
class CallDriverWait : public ::testing::Test {
protected:
    bool wait(std::chrono::nanoseconds limit = std::chrono::seconds(10)) {
        return callDriverWaitFor(limit, driver, result, &driver::IDriver::ping, std::string("x"));
    }

    FakeDriver driver;
    test::Recorder<Outcome> answers;
    std::shared_ptr<Result<>> result = recording<>(answers);
};

TEST_F(CallDriverWait, ErrorAnsweredLaterEndsTheWaitComplete) {
    driver.setReply("ping", FakeDriver::Reply::hold);
    driver.setError("ping", Error(ErrorType::failed, "refused"));
    // The wait blocks the test's own thread, so a second one has to answer. It spins until the
    // request is held, because answer() on an empty queue returns false and the wait would then
    // run out.
    std::thread answering([this] {
        while (driver.held("ping") == 0) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        driver.answer("ping");
    });
    EXPECT_TRUE(wait());
    answering.join();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{3, "refused", 0}}));
}

TEST_F(CallDriverWait, SuccessLeavesTheResultToTheCaller) {
    EXPECT_FALSE(wait());
    EXPECT_FALSE(result->isDone());
    EXPECT_TRUE(answers.values().empty());
}

TEST_F(CallDriverWait, SilenceTimesOutAndTheLateAnswerIsDropped) {
    driver.setReply("ping", FakeDriver::Reply::hold);
    driver.setError("ping", Error(ErrorType::failed, "late"));
    EXPECT_TRUE(wait(std::chrono::milliseconds(100)));
    EXPECT_TRUE(driver.answer("ping"));
    // The limit is printed in seconds with decimals only where needed: 100 ms gives 0.1 and 10 s
    // gives 10.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{2, "Timeout after 0.1 seconds", 0}}));
    EXPECT_EQ(waitTimeoutError(std::chrono::seconds(10)).message, "Timeout after 10 seconds");
}

TEST_F(CallDriverWait, DroppedCompletionFailsAtOnce) {
    driver.setReply("ping", FakeDriver::Reply::drop);
    // With the full limit: a wait that ran out would say "Operation timed out" instead.
    EXPECT_TRUE(callDriverWait(driver, result, &driver::IDriver::ping, std::string("x")));
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{0, "", 0}}));
}

TEST_F(CallDriverWait, CompletedByAnotherPartyCountsAsComplete) {
    driver.setReply("ping", FakeDriver::Reply::hold);
    std::thread cancelling([this] {
        while (driver.held("ping") == 0) {
            std::this_thread::yield();
        }
        makeCanceller(result)();
        driver.answer("ping");
    });
    // The result is cancelled before ping succeeds, so the wait returns true where a success alone
    // would return false.
    EXPECT_TRUE(wait());
    cancelling.join();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{4, "", 0}}));
}

} // namespace
} // namespace qov::facade
