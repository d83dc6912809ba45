/*
 * Checks when a CineSynch passes frame positions and playback on to the driver through a Core. One
 * scroll is in flight at a time: positions that come meanwhile replace each other, and the newest
 * is sent after the answer. A failed scroll is repeated after a delay. The fake driver holds back
 * its scroll answers, so a test chooses when each one arrives and whether it is an error.
 */
#include "gui/capturemodels/CineSynch.h"

#include "core/driver/Null.h"
#include "core/facade/Core.h"
#include "core/testsupport/EventLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qov::model {
namespace {

using namespace std::chrono_literals;

/// Holds every cine scroll until the test answers it, from a thread of its own as the
/// scanner's answers come.
class CineDriver : public driver::Null {
public:
    // Locked because answers run on a thread of their own while the test reads these lists.
    void scrollCine(unsigned long position, driver::Done done) override {
        std::lock_guard<std::mutex> lock(mutex);
        scrolls.push_back(position);
        held.push_back(std::move(done));
    }
    void setPlayback(const cine::Playback& playback, driver::Done done) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            playbacks.push_back(playback);
        }
        // Playback is answered at once, after the lock is released. A completion that called the
        // driver again under the lock would block on this mutex, which is not recursive.
        done(boost::none);
    }

    // Answers in the order the scrolls were sent. The completion is taken out of the list first,
    // so it runs once and without the lock.
    void answerOldest(boost::optional<driver::Error> error = boost::none) {
        driver::Done done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ASSERT_FALSE(held.empty());
            done = std::move(held.front());
            held.erase(held.begin());
        }
        std::thread([done, error] { done(error); }).join();
    }
    // Returns a copy made under the lock, so the caller can compare it while further scrolls come
    // in.
    std::vector<unsigned long> sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return scrolls;
    }

    std::mutex mutex;
    std::vector<unsigned long> scrolls;
    std::vector<driver::Done> held;
    std::vector<cine::Playback> playbacks;
};

// Core needs a function of this type to be built. This one ignores its input and returns an empty
// result.
std::invoke_result_t<Core::FrameSize, const unsigned char*, unsigned long>
noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

class Firmware : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> matches{this, &Firmware::matchesChanged, true};
signals:
    void matchesChanged(bool matches);
};

class CineSynchTest : public ::testing::Test {
protected:
    CineSynchTest() {
        auto owned = std::make_unique<CineDriver>();
        // The core takes ownership of the driver. This plain pointer is for the test's own use and
        // is valid as long as the core lives.
        fake = owned.get();
        core = std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize);
        // Never due during a test: the test fires the retry itself.
        synch = std::make_unique<CineSynch>(firmware.matches, *core, queue, nullptr, 1h);
    }

    // The timer is not exposed, but it is a child object of the synch and can be found through it.
    static QTimer* retryTimer(const CineSynch& synch) { return synch.findChild<QTimer*>(); }
    void fireRetry() {
        ASSERT_TRUE(retryTimer(*synch)->isActive());
        // A single-shot timer is no longer active when its timeout is emitted, so it is stopped
        // first to give the synch the same state. The signal is called by name because QTimer does
        // not let other code emit it directly.
        retryTimer(*synch)->stop();
        QMetaObject::invokeMethod(retryTimer(*synch), "timeout");
    }

    QObject target;
    std::shared_ptr<const FunctionQueue> queue{FunctionQueue::create(&target)};
    Firmware firmware;
    CineDriver* fake = nullptr;
    std::unique_ptr<Core> core;
    // Declared last, so it is destroyed before the core, queue and firmware flag it was given.
    std::unique_ptr<CineSynch> synch;
};

// Position 10 goes out at once; 20 and 30 arrive while it is unanswered, and 20 is overwritten.
// The start of each frame is sent, not its end.
TEST_F(CineSynchTest, ABurstDuringAScrollSendsExactlyOneMoreWithTheLastStart) {
    synch->setFrozen(true);
    synch->newFrame(10, 11);
    synch->newFrame(20, 21);
    synch->newFrame(30, 31);
    EXPECT_EQ(fake->sent(), std::vector<unsigned long>{10});

    fake->answerOldest();
    ASSERT_TRUE(test::processUntil([&] { return fake->sent().size() == 2; }));
    EXPECT_EQ(fake->sent().back(), 30u);
    fake->answerOldest();
    test::drainEvents();
    EXPECT_EQ(fake->sent().size(), 2u) << "the newest position has arrived";
}

TEST_F(CineSynchTest, AFailedScrollIsRetriedAfterItsDelayWithTheNewestPosition) {
    synch->setFrozen(true);
    synch->newFrame(10, 11);
    fake->answerOldest(driver::Error(driver::ErrorType::timeout, "slow"));
    // A new position during the delay does not cut it short. It replaces 10 as the one to be sent
    // when the timer fires.
    synch->newFrame(40, 41);
    test::drainEvents();
    EXPECT_EQ(fake->sent().size(), 1u) << "nothing is resent before the delay";
    ASSERT_TRUE(retryTimer(*synch)->isActive());
    // One hour in milliseconds, as given in the fixture.
    EXPECT_EQ(retryTimer(*synch)->interval(), 3600 * 1000);
    fireRetry();
    ASSERT_EQ(fake->sent().size(), 2u);
    EXPECT_EQ(fake->sent().back(), 40u);

    // Clearing pending cancels the retry.
    fake->answerOldest(driver::Error(driver::ErrorType::timeout, "slow"));
    test::drainEvents();
    ASSERT_TRUE(retryTimer(*synch)->isActive());
    // Freezing again, although already frozen, drops the pending position and with it the retry.
    synch->setFrozen(true);
    EXPECT_FALSE(retryTimer(*synch)->isActive());
    test::drainEvents();
    EXPECT_EQ(fake->sent().size(), 2u);
}

TEST_F(CineSynchTest, TheRetryDelayIsASecondByDefault) {
    const CineSynch byDefault(firmware.matches, *core, queue);
    EXPECT_EQ(retryTimer(byDefault)->interval(), 1000);
    EXPECT_TRUE(retryTimer(byDefault)->isSingleShot());
}

// Three frames are reported, each blocked for a different reason: not frozen, playing, and
// firmware that does not match.
TEST_F(CineSynchTest, NothingIsSentWhileLivePlayingOrMismatched) {
    synch->newFrame(1, 2);
    synch->setFrozen(true);
    synch->setPlayback(cine::PlaybackWrapper(cine::Playback{true, 5u, 9u}));
    synch->newFrame(3, 4);
    synch->setPlayback(cine::PlaybackWrapper());
    firmware.matches.set(false);
    synch->newFrame(5, 6);
    synch->setPlayback(cine::PlaybackWrapper(cine::Playback{true, 5u, 9u}));
    EXPECT_TRUE(fake->sent().empty());
    // The start and the stop were sent while the firmware matched. The second start came after the
    // mismatch and is held back.
    ASSERT_EQ(fake->playbacks.size(), 2u);
    EXPECT_TRUE(fake->playbacks[0] == (cine::Playback{true, 5u, 9u}));
    EXPECT_FALSE(fake->playbacks[1].playing);
}

} // namespace
} // namespace qov::model

#include "CineSynchTest.moc"
