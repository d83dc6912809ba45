/*
 * Pins down when and where a promise hands its result to a callback, and how several futures join
 * into one. The first tests drive a single promise through `setValue`, `setError` and `then` in
 * differing orders, checking which thread fires, which error or callback wins, and that delivery
 * happens once. The join tests complete four inputs, or two, out of order, with a failure, or from
 * racing threads. Callbacks write to locals captured by reference, so those locals must outlive
 * the firing.
 */
#include "core/thread/Promise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qov {
namespace {

using Failure = std::pair<int, std::string>;

// The value types have the same shape but distinct names, so a joined callback that spells out its
// parameter types compiles only if the slots arrive in the expected order.
struct Script {
    int id;
};
struct Blocks {
    int id;
};
struct Probe {
    int id;
};
struct Definitions {
    int id;
};

// Builds `T{id}` first and copies it into the shared object, because `make_shared` initializes
// with parentheses, which an aggregate does not accept before C++20.
template <class T>
std::shared_ptr<const T> make(int id) {
    return std::make_shared<const T>(T{id});
}

TEST(Promise, AValueSetBeforeThenFiresInsideThen) {
    Promise<Failure, Script> promise;
    promise.setValue(make<Script>(3));
    int fired = 0;
    std::thread::id firedOn;
    promise.future().then([&](boost::optional<Failure> error, std::shared_ptr<const Script> s) {
        ++fired;
        firedOn = std::this_thread::get_id();
        EXPECT_FALSE(error);
        // An ASSERT inside a lambda leaves only the lambda, not the test; here it keeps the next
        // line from dereferencing null.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->id, 3);
    });
    // Without this count the test would pass even if the callback, and the expectations inside it,
    // never ran.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST(Promise, ACallbackSetFirstFiresOnTheProducersThread) {
    Promise<Failure, Script> promise;
    std::thread::id firedOn;
    promise.future().then([&](boost::optional<Failure>, std::shared_ptr<const Script>) {
        firedOn = std::this_thread::get_id();
    });
    std::thread::id producer;
    // The immediate join orders the writes to `producer` and `firedOn` before the comparison, so
    // neither needs to be atomic.
    std::thread([&] {
        producer = std::this_thread::get_id();
        promise.setValue(make<Script>(1));
    }).join();
    // Had the callback not run, `firedOn` would still be the default id, which matches no running
    // thread.
    EXPECT_EQ(firedOn, producer);
}

TEST(Promise, TheLastErrorBeforeFiringWinsAndAReplacedCallbackNeverRuns) {
    Promise<Failure, Script> promise;
    promise.setError({1, "first"});
    promise.setError({2, "second"});
    bool oldCalled = false;
    // Nothing fires while no callback is set; then the old one is replaced before firing.
    Promise<Failure, Script> other;
    other.future().then([&](auto, auto) { oldCalled = true; });
    std::vector<Failure> seen;
    // A second `then` is accepted here because `other` has no result yet; it takes the place of
    // the first callback.
    other.future().then([&](boost::optional<Failure> e, auto) { seen.push_back(*e); });
    other.setError({3, "third"});
    // Two errors are already waiting, so this fires inside `then` and must report the second one,
    // with a null value.
    promise.future().then([&](boost::optional<Failure> e, std::shared_ptr<const Script> s) {
        seen.push_back(*e);
        EXPECT_FALSE(s);
    });
    EXPECT_FALSE(oldCalled);
    // The order follows the firing: `other` delivers 3 in its `setError`, then `promise` delivers
    // 2 in the later `then`.
    EXPECT_EQ(seen, (std::vector<Failure>{{3, "third"}, {2, "second"}}));
}

TEST(Promise, AThenAfterTheResultWasDeliveredIsRefused) {
    // Fired inside `then`, or on the producer's thread: either way a later callback would
    // never run, so it is refused rather than dropped.
    for (const bool valueFirst : {true, false}) {
        SCOPED_TRACE(valueFirst ? "value first" : "callback first");
        Promise<Failure, Script> promise;
        int fired = 0;
        if (valueFirst) {
            promise.setValue(make<Script>(1));
        }
        promise.future().then([&](auto, auto) { ++fired; });
        if (!valueFirst) {
            promise.setValue(make<Script>(1));
        }
        ASSERT_EQ(fired, 1);
        bool secondRan = false;
        // The throw must also leave the new callback unregistered, which `secondRan` confirms at
        // the end of the round.
        EXPECT_THROW(promise.future().then([&](auto, auto) { secondRan = true; }),
                     std::logic_error);
        // A result set after delivery does not reopen the promise: the next `then` still throws
        // and the first callback is not run again.
        promise.setError({1, "late"});
        EXPECT_THROW(promise.future().then([&](auto, auto) { secondRan = true; }),
                     std::logic_error);
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(fired, 1);
    }
}

TEST(JoinFutures, TwoInputsFireOnceWithBothValues) {
    Promise<Failure, Script> script;
    Promise<Failure, Blocks> blocks;
    int fired = 0;
    joinFutures(script.future(), blocks.future())
        .then([&](boost::optional<Failure> e, std::shared_ptr<const Script> s,
                  std::shared_ptr<const Blocks> b) {
            ++fired;
            EXPECT_FALSE(e);
            ASSERT_TRUE(s && b);
            EXPECT_EQ(s->id, 1);
            EXPECT_EQ(b->id, 2);
        });
    // Completes the second input first, so the values must be placed by argument position and not
    // by arrival.
    blocks.setValue(make<Blocks>(2));
    EXPECT_EQ(fired, 0);
    script.setValue(make<Script>(1));
    EXPECT_EQ(fired, 1);
    script.setValue(make<Script>(9)); // after firing: reaches nobody
    EXPECT_EQ(fired, 1);
}

// Keeps the four producers within reach, so that a test can take the joined future first and then
// complete the inputs in an order of its choice.
struct Four {
    Promise<Failure, Script> script;
    Promise<Failure, Blocks> blocks;
    Promise<Failure, Probe> probe;
    Promise<Failure, Definitions> definitions;

    Future<Failure, Script, Blocks, Probe, Definitions> join() const {
        return joinFutures(script.future(), blocks.future(), probe.future(), definitions.future());
    }
};

TEST(JoinFutures, FourInputsFireAfterTheFourthValue) {
    Four four;
    std::vector<int> ids;
    int fired = 0;
    four.join().then([&](boost::optional<Failure> e, auto s, auto b, auto p, auto d) {
        ++fired;
        EXPECT_FALSE(e);
        ids = {s->id, b->id, p->id, d->id};
    });
    // Completion runs 4, 1, 3, 2 while the expected ids read 1, 2, 3, 4: slots follow the
    // arguments of `joinFutures`, and the count stays 0 until the fourth value.
    four.definitions.setValue(make<Definitions>(4));
    four.script.setValue(make<Script>(1));
    four.probe.setValue(make<Probe>(3));
    EXPECT_EQ(fired, 0);
    four.blocks.setValue(make<Blocks>(2));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST(JoinFutures, AFailingInputFiresAtOnceWithNullValues) {
    Four four;
    int fired = 0;
    four.join().then([&](boost::optional<Failure> e, auto s, auto b, auto p, auto d) {
        ++fired;
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, (Failure{7, "bad blocks"}));
        // The script value had already arrived, yet it is withheld too: a failure delivers the
        // error alone.
        EXPECT_FALSE(s || b || p || d);
    });
    four.script.setValue(make<Script>(1));
    four.blocks.setError({7, "bad blocks"});
    EXPECT_EQ(fired, 1);
    // The remaining inputs, and even a second error, may still complete after the failure; the
    // join has fired and must ignore them.
    four.probe.setValue(make<Probe>(3));
    four.definitions.setValue(make<Definitions>(4));
    four.probe.setError({8, "late"});
    EXPECT_EQ(fired, 1);
}

// Four threads race to be the last input. Repeating the race 300 times gives a double or lost
// firing more chances to show.
TEST(JoinFutures, InputsCompletedConcurrentlyFireOnce) {
    for (int round = 0; round < 300; ++round) {
        Four four;
        std::atomic<int> fired{0};
        // Counted apart from `fired`, since a join could fire once and still hand over an error or
        // a missing value.
        std::atomic<int> complete{0};
        four.join().then([&](boost::optional<Failure> e, auto s, auto b, auto p, auto d) {
            ++fired;
            if (!e && s && b && p && d) {
                ++complete;
            }
        });
        std::vector<std::thread> producers;
        producers.emplace_back([&] { four.script.setValue(make<Script>(1)); });
        producers.emplace_back([&] { four.blocks.setValue(make<Blocks>(2)); });
        producers.emplace_back([&] { four.probe.setValue(make<Probe>(3)); });
        producers.emplace_back([&] { four.definitions.setValue(make<Definitions>(4)); });
        // Joining first makes the counters final and keeps `four` alive until the last `setValue`
        // has returned.
        for (auto& p : producers) {
            p.join();
        }
        ASSERT_EQ(fired.load(), 1);
        ASSERT_EQ(complete.load(), 1);
    }
}

} // namespace
} // namespace qov
