/*
 * Exercises the one-shot completion from both sides, as a plain answer and as an error or
 * cancellation, and checks that the callback sees exactly one of them. The single-threaded cases
 * fix the order of the calls and compare the returned flags with what the callback recorded.
 * Others use weak pointers to find out when the callback's captures are freed, and the last one
 * lets four threads compete for the same results.
 */
#include "core/thread/AsyncResult.h"
#include "core/comm/Error.h"

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

using MaybeError = boost::optional<driver::Error>;
using PortResult = AsyncResult<void(const MaybeError&, unsigned short)>;

// What the callback last received, and how often it ran. The callback writes here through a
// reference, so a Seen has to outlive any completion of the result made from it.
struct Seen {
    int calls = 0;
    MaybeError error;
    unsigned short port = 0;
};

std::shared_ptr<PortResult> makeResult(Seen& seen) {
    return std::make_shared<PortResult>([&seen](const MaybeError& e, unsigned short port) {
        ++seen.calls;
        seen.error = e;
        seen.port = port;
    });
}

TEST(AsyncResult, OnlyTheFirstCompletionReachesTheCallback) {
    Seen seen;
    const auto result = makeResult(seen);
    EXPECT_FALSE(result->isDone());
    EXPECT_TRUE((*result)(boost::none, 80));
    EXPECT_TRUE(result->isDone());
    // The losing calls carry a different port and an error, so a callback that ran again would
    // show up in the port or the error as well as in the count.
    EXPECT_FALSE((*result)(boost::none, 81));
    EXPECT_FALSE(result->setError(driver::Error(driver::ErrorType::failed, "late")));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.error);
    EXPECT_EQ(seen.port, 80);
}

TEST(AsyncResult, AnswerAndCancelExcludeEachOther) {
    // Both orders run against a fresh result, since a completed one cannot be used again.
    for (const bool cancelFirst : {false, true}) {
        Seen seen;
        const auto result = makeResult(seen);
        const auto answer = [&] { return (*result)(boost::none, 443); };
        // No port is passed, so setError fills it with a value-initialised one; that is why the
        // cancelled branch below expects port 0.
        const auto cancel = [&] { return result->setError(driver::cancelledError()); };
        EXPECT_TRUE(cancelFirst ? cancel() : answer());
        EXPECT_FALSE(cancelFirst ? answer() : cancel());
        EXPECT_TRUE(result->isDone());
        ASSERT_EQ(seen.calls, 1);
        if (cancelFirst) {
            ASSERT_TRUE(seen.error);
            EXPECT_EQ(seen.error->code, driver::ErrorType::cancelled);
            EXPECT_EQ(seen.error->message, "");
            EXPECT_EQ(seen.port, 0);
        } else {
            EXPECT_FALSE(seen.error);
            EXPECT_EQ(seen.port, 443);
        }
    }
}

TEST(AsyncResult, AnErrorComesWithDefaultValuesUnlessValuesAreGiven) {
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    std::vector<std::string> seen;
    const auto record = [&seen](const MaybeError& e, unsigned long n, const Bytes& bytes,
                                const std::string& text) {
        // The error is dereferenced unchecked, which holds because both completions below go
        // through setError. The first gives only the error, so the number becomes 0, the pointer
        // null and the text empty; the second passes 5, a non-null pointer and "text" through
        // unchanged.
        seen.push_back(driver::toString(*e) + " " + std::to_string(n) + " " +
                       (bytes ? "bytes" : "null") + " '" + text + "'");
    };
    using Result =
        AsyncResult<void(const MaybeError&, unsigned long, const Bytes&, const std::string&)>;
    Result defaults(record);
    defaults.setError(driver::Error(driver::ErrorType::timeout, "t"));
    Result given(record);
    given.setError(driver::Error(driver::ErrorType::exception, "e"), 5ul,
                   std::make_shared<const std::vector<std::uint8_t>>(), std::string("text"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Operation timed out (t) 0 null ''",
                                              "Exception ocurred (e) 5 bytes 'text'"}));
}

TEST(AsyncResult, TheCallbackIsReleasedAtTheFirstCompletionOrWithTheResult) {
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    auto completed = std::make_shared<AsyncResult<void(const MaybeError&)>>(
        [captured](const MaybeError&) { ++*captured; });
    // Leaves the copy captured by the callback as the only owner, so the weak pointer now tells
    // whether the callback still exists.
    captured.reset();
    EXPECT_FALSE(watch.expired());
    (*completed)(boost::none);
    // The result object itself is still held by `completed`, so expiry here can only come from the
    // completion letting go of the callback.
    EXPECT_TRUE(watch.expired()) << "released right after the first completion";

    bool called = false;
    auto flag = std::make_shared<int>(0);
    const std::weak_ptr<int> flagWatch = flag;
    auto abandoned = std::make_shared<AsyncResult<void(const MaybeError&)>>(
        [&called, flag](const MaybeError&) { called = true; });
    flag.reset();
    // Drops the last reference to a result nobody completed: its callback is destroyed without
    // being run.
    abandoned.reset();
    EXPECT_FALSE(called);
    EXPECT_TRUE(flagWatch.expired());
}

TEST(AsyncResult, RacingCompletersAndCancellersCompleteExactlyOnce) {
    constexpr int results = 2000;
    constexpr int racers = 4;
    // Sized once up front, because atomics can be neither copied nor moved when a vector grows.
    std::vector<std::atomic<int>> calls(results);
    std::vector<std::shared_ptr<PortResult>> all;
    for (int i = 0; i < results; ++i) {
        all.push_back(std::make_shared<PortResult>(
            [&calls, i](const MaybeError&, unsigned short) { ++calls[i]; }));
    }
    std::atomic<int> wins{0};
    std::atomic<int> start{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < racers; ++t) {
        threads.emplace_back([&, t] {
            ++start;
            // Spins until all four threads have arrived, so that they start on the results
            // together rather than one after another.
            while (start.load() < racers) {
            }
            for (int i = 0; i < results; ++i) {
                // Threads 0 and 2 answer, threads 1 and 3 cancel, and each walks the same list in
                // the same order to meet the others at the same result.
                const bool won = t % 2 == 0 ? (*all[i])(boost::none, 1)
                                            : all[i]->setError(driver::cancelledError());
                if (won) {
                    ++wins;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Of the 4 * 2000 = 8000 attempts, 2000 may report success. The total alone could hide one
    // result won twice and another not at all, hence the check per result below.
    EXPECT_EQ(wins.load(), results);
    for (int i = 0; i < results; ++i) {
        ASSERT_EQ(calls[i].load(), 1) << i;
        ASSERT_TRUE(all[i]->isDone());
    }
}

} // namespace
} // namespace qov
