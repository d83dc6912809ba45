/*
 * Exercises callables that are bound to a QObject owner and turn into no-ops once it is gone. The
 * posting form copies its arguments into a queue and runs when the event loop of the queue's
 * target turns, so these tests pump events before checking results. The direct form calls at once
 * and returns an empty or zero result when the owner has died. Calls dropped at the time of
 * calling are tracked in a counter per owner type, which tests compare with an earlier reading.
 */
#include "core/comm/Error.h"
#include "core/thread/DroppedCalls.h"
#include "core/thread/WeakFunctionDirect.h"
#include "core/thread/WeakFunctionPost.h"

#include "core/testsupport/EventLoop.h"

#include <QObject>
#include <QThread>

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

using test::drainEvents;
using test::processUntil;

class Owner : public QObject {
public:
    void take(const std::string& text, int number) {
        received.push_back(text + std::to_string(number));
    }
    void setValue(int v) { value = v; }
    boost::optional<int> maybeValue() const { return value; }
    int plainValue() const { return value; }

    std::vector<std::string> received;
    // Starts non-zero, so a 0 from a dropped `plainValue` call cannot be mistaken for the initial
    // value.
    int value = 7;
};

// `queue` is declared after `target` and is therefore released before the object it was created
// on.
struct Fixture : ::testing::Test {
    QObject target;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&target)};
};

using WeakFunctionPostTest = Fixture;

TEST_F(WeakFunctionPostTest, MemberAndCallableFormsRunWithTheOwnerAndCopiedArguments) {
    Owner owner;
    const WeakFunctionPost member(queue, &owner, &Owner::take);
    const WeakFunctionPost callable(queue, &owner, [](Owner* o, const std::string& text) {
        o->received.push_back("lambda " + text);
    });

    std::string text = "first ";
    member(text, 1);
    // Changes the string while the call is still pending; the expected "first 1" shows that the
    // call kept its own copy.
    text = "changed ";
    callable(std::string("second"));
    EXPECT_TRUE(owner.received.empty());

    ASSERT_TRUE(processUntil([&] { return owner.received.size() == 2; }));
    EXPECT_EQ(owner.received, (std::vector<std::string>{"first 1", "lambda second"}));
}

TEST_F(WeakFunctionPostTest, ServesAsADriverCompletion) {
    Owner owner;
    // Storing the callable in a `std::function` shows that it is copyable and accepts the
    // completion's exact signature.
    std::function<void(const boost::optional<driver::Error>&, int)> done = WeakFunctionPost(
        queue, &owner, [](Owner* o, const boost::optional<driver::Error>& e, int n) {
            o->received.push_back(e ? driver::toString(*e) : std::to_string(n));
        });
    done(boost::none, 3);
    done(driver::cancelledError(), 0);
    ASSERT_TRUE(processUntil([&] { return owner.received.size() == 2; }));
    EXPECT_EQ(owner.received, (std::vector<std::string>{"3", "Cancelled by user ()"}));
}

TEST_F(WeakFunctionPostTest, DropsTheCallWhenTheQueueOrTheOwnerIsGone) {
    int ran = 0;
    const auto count = [&ran](QObject*) { ++ran; };
    // The counter is global and other tests may have raised it, so only the difference is checked.
    const unsigned dropped = detail::droppedCalls<QObject>.load();

    const WeakFunctionPost nullOwner(queue, static_cast<QObject*>(nullptr), count);
    nullOwner();

    QObject owner;
    auto released = std::shared_ptr<FunctionQueue>(FunctionQueue::create(&target));
    const WeakFunctionPost queueGone(released, &owner, count);
    // Releasing the last shared pointer ends the queue, which shows that the bound callable does
    // not keep it alive.
    released.reset();
    queueGone();

    // Gives a call that was posted by mistake the chance to run before the count is checked.
    drainEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(detail::droppedCalls<QObject>.load(), dropped + 2) << "each drop is counted";
}

TEST_F(WeakFunctionPostTest, AnOwnerDestroyedBeforeDeliverySkipsTheCallAndReleasesItsArguments) {
    auto owner = std::make_unique<QObject>();
    int ran = 0;
    const WeakFunctionPost post(queue, owner.get(),
                                [&ran](QObject*, const std::shared_ptr<int>&) { ++ran; });
    auto argument = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = argument;
    // Moves the pointer in, so the pending call becomes its only holder and `watch` can follow
    // that call's lifetime.
    post(std::move(argument));
    owner.reset();
    EXPECT_FALSE(watch.expired()) << "the pending call holds its arguments";
    drainEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(watch.expired());
}

TEST_F(WeakFunctionPostTest, RunsOnTheQueueThreadWhichNeedNotBeTheOwners) {
    QThread worker;
    worker.start();
    // Has no parent, because Qt refuses to move an object with a parent to another thread.
    auto* remoteTarget = new QObject;
    const std::shared_ptr<const FunctionQueue> remote = FunctionQueue::create(remoteTarget);
    remoteTarget->moveToThread(&worker);

    Owner owner; // lives on this thread and outlives the call
    std::atomic<QThread*> ranOn{nullptr};
    const WeakFunctionPost post(remote, &owner,
                                [&ranOn](Owner*) { ranOn = QThread::currentThread(); });
    post();
    ASSERT_TRUE(processUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), &worker);

    // Must come before `quit`: the object lives on the worker, so its deletion has to be carried
    // out there, at the latest as the thread finishes.
    remoteTarget->deleteLater();
    worker.quit();
    // A QThread must not be destroyed while its thread is still running.
    worker.wait();
}

TEST(WeakFunctionDirect, CallsWhileTheOwnerLivesAndAnswersEmptyAfterwards) {
    auto parent = std::make_unique<QObject>();
    auto* owner = new Owner;
    // The parent now owns `owner`; resetting the parent later deletes it without touching the raw
    // pointer.
    owner->setParent(parent.get());
    const WeakFunctionDirect set(owner, &Owner::setValue);
    const WeakFunctionDirect maybe(owner, &Owner::maybeValue);
    const WeakFunctionDirect plain(static_cast<const Owner*>(owner), &Owner::plainValue);

    set(11);
    EXPECT_EQ(maybe().value_or(-1), 11);
    EXPECT_EQ(plain(), 11);

    const unsigned dropped = detail::droppedCalls<Owner>.load();
    parent.reset(); // takes the owner with it
    set(12);        // does nothing
    EXPECT_FALSE(maybe());
    // A plain return type has no empty state, so the dropped call yields 0 rather than the 11
    // stored before.
    EXPECT_EQ(plain(), 0);
    EXPECT_EQ(detail::droppedCalls<Owner>.load(), dropped + 3) << "each drop is counted";
}

} // namespace
} // namespace qov
