/*
 * Checks the link figures at two levels. The window tests feed ids, scanner times and receive
 * times directly and look at the computed percentages. The model tests run the same arithmetic
 * behind a scripted scanner, with a hand-set clock and a settable readiness, and watch the
 * signals, the log and the requests that result. Times are in nanoseconds, and frames are spaced
 * 10 ms per id throughout.
 */
#include "gui/wifi/LinkWindow.h"
#include "gui/wifi/StatusModel.h"

#include "Scanner.h"
#include "core/cine/Cine.h"
#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qov::wifi {
namespace {

using test::LogCapture;
using test::processUntil;

// Nanoseconds in a millisecond.
constexpr std::uint64_t ms = 1000000;

/// Frames every `step` ids, 10 ms apart per id, received on time; answers the figures at
/// the newest receive time plus 1 ms.
LinkFigures steady(int count, int step) {
    LinkWindow window;
    std::uint64_t receive = 0;
    for (int i = 0; i < count; ++i) {
        // Ids start at 1, so a step of 2 gives 1, 3, 5 and so on, as if every second frame had
        // been lost.
        const int id = 1 + i * step;
        receive = static_cast<std::uint64_t>(id) * 10 * ms;
        window.add({id, static_cast<std::uint64_t>(id) * 10 * ms, receive});
    }
    return window.compute(receive + ms);
}

TEST(LinkWindowTest, SteadyFramesAreFullAndEverySecondLostIsHalf) {
    const LinkFigures full = steady(300, 1);
    EXPECT_TRUE(full.measured);
    EXPECT_EQ(full.framePercent, 100);
    EXPECT_EQ(full.qualityPercent, 100);
    const LinkFigures half = steady(150, 2);
    // The tolerance of one point allows for the ends of the window, where the share is not exactly
    // one half.
    EXPECT_NEAR(half.framePercent, 50, 1);
    // Every gap is twice the interval the ids give: the delays are all off.
    EXPECT_EQ(half.qualityPercent, 0);
}

TEST(LinkWindowTest, TooFewOrTimelessSamplesMeasureNothing) {
    LinkWindow window;
    EXPECT_FALSE(window.compute(0).measured);
    window.add({1, 100 * ms, 10 * ms});
    // One sample has no interval to measure, so the percentage stays at its full default.
    EXPECT_EQ(window.compute(20 * ms).framePercent, 100);
    // The scanner's clock stands still or runs back: no interval, no NaN.
    window.add({2, 100 * ms, 20 * ms});
    window.add({3, 90 * ms, 30 * ms});
    const LinkFigures figures = window.compute(40 * ms);
    EXPECT_FALSE(figures.measured);
    EXPECT_EQ(figures.framePercent, 100);
    EXPECT_EQ(figures.qualityPercent, 100);
}

TEST(LinkWindowTest, ARepeatedIdRestartsAndOldFramesLeave) {
    LinkWindow window;
    for (int id = 1; id <= 10; ++id) {
        window.add({id, static_cast<std::uint64_t>(id) * 10 * ms, 0});
    }
    // Id 10 again, though with a later scanner time, discards the ten earlier samples and leaves
    // this one alone.
    window.add({10, 200 * ms, 0});
    EXPECT_EQ(window.size(), 1u);
    LinkWindow spanning;
    // The 700 frames span 7 s of scanner time, more than the window keeps. Counting both ends, 5 s
    // at 10 ms make 501 samples.
    for (int id = 1; id <= 700; ++id) {
        spanning.add({id, static_cast<std::uint64_t>(id) * 10 * ms, 0});
    }
    EXPECT_LE(spanning.size(), 501u); // 5 s of frames at 10 ms
}

TEST(LinkWindowTest, AStalledStreamFallsToZeroWithoutOverflow) {
    LinkWindow window;
    for (int id = 1; id <= 20; ++id) {
        const std::uint64_t t = static_cast<std::uint64_t>(id) * 10 * ms;
        window.add({id, t, t});
    }
    // Long after the last frame: the overdue term dominates.
    const LinkFigures late = window.compute(4000 * ms);
    EXPECT_EQ(late.qualityPercent, 0);
    EXPECT_LT(late.framePercent, 10);
    // The largest clock value must not wrap into a negative percentage.
    const LinkFigures extreme = window.compute(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(extreme.qualityPercent, 0);
    EXPECT_GE(extreme.framePercent, 0);
}

// Sets up a StatusModel with all it depends on. model is declared last because its constructor
// uses the members above, and its clock reads now through this. The default period of an hour
// keeps the timer out of tests that do not want it.
struct Model {
    explicit Model(bool ready = false, std::chrono::milliseconds period = std::chrono::hours(1))
        : cine(1, 1), queue(FunctionQueue::create(&owner)), ready(ready),
          model(period, scanner.core, cine, queue, this->ready.value, nullptr,
                [this] { return now; }) {}
    /// Frame `id` of stream 0, 10 ms per id, received at `receive` ms.
    void frame(int id, std::uint64_t receiveMs) {
        // The clock has to be set before onFrame(), which computes the figures at once.
        now = receiveMs * ms + ms;
        model.onFrame(0, id, static_cast<std::uint64_t>(id) * 10 * ms, receiveMs * ms);
    }
    test::Scanner scanner;
    Cine cine;
    QObject owner;
    std::shared_ptr<FunctionQueue> queue;
    test::BoolSource ready;
    std::uint64_t now = 0;
    StatusModel model;
};

// Drops both percentages out of the top band and back, and expects one log line for each crossing,
// frames before quality.
TEST(StatusModelTest, BracketCrossingsAreLoggedOnce) {
    Model m;
    LogCapture info(log::Level::info);
    for (int id = 1; id <= 99; ++id) {
        // The frame with id 1 arrives at time 0, so receive times trail the scanner's by a
        // constant 10 ms, which does not count as a delay.
        m.frame(id, static_cast<std::uint64_t>(id - 1) * 10);
    }
    EXPECT_EQ(m.model.framePercent(), 100);
    // The hundredth frame late enough for 100 frames in 1052.6 ms at 10 ms: 95 %.
    m.now = 1052600000;
    m.model.onFrame(0, 100, 1000 * ms, 990 * ms);
    EXPECT_EQ(m.model.framePercent(), 95);
    EXPECT_EQ(m.model.qualityPercent(), 72); // the frame is 52.6 ms overdue
    m.frame(101, 1000);
    EXPECT_EQ(m.model.framePercent(), 100);
    EXPECT_EQ(info.texts(),
              (QStringList{"number of frames received is now less than or equal to 99%",
                           "frame delay quality is now less than or equal to 99%",
                           "number of frames received is now greater than 99%",
                           "frame delay quality is now greater than 99%"}));
    EXPECT_EQ(m.model.qualityPercent(), 100);
}

TEST(StatusModelTest, FrozenKeepsTheFiguresButPollingGoesOn) {
    Model m(false, std::chrono::milliseconds(1));
    for (int id = 1; id <= 20; ++id) {
        m.frame(id, static_cast<std::uint64_t>(id - 1) * 10);
    }
    m.cine.setFrozen(true);
    QSignalSpy frames(&m.model, &StatusModel::framePercentChanged);
    // Ten seconds without frames would pull the figures down if they were computed, so the silent
    // signal shows that freezing holds them.
    m.now = 10000 * ms;
    m.model.onFrame(0, 21, 210 * ms, 200 * ms);
    m.ready.value.set(true);
    const int before = m.scanner.driver->requests();
    // Three more requests cannot come from the single one sent on becoming ready, so the timer
    // must be running.
    ASSERT_TRUE(processUntil([&] { return m.scanner.driver->requests() >= before + 3; }));
    EXPECT_EQ(frames.count(), 0);
    // No statistics go out while frozen, although the timer ticks.
    EXPECT_TRUE(m.scanner.driver->sent().empty());
}

TEST(StatusModelTest, PollsWhileReadyAndSendsTheFigures) {
    Model m(false, std::chrono::milliseconds(1));
    StatusInfo status;
    status.batteryPercent = 80;
    status.chargingStatus = static_cast<comm::ChargingStatus>(1);
    status.temperaturePercent = 40;
    status.temperatureDegrees = 31.5;
    status.fanDetected = true;
    status.fanEnabled = true;
    status.frameRate = 24.0;
    status.noContact = true;
    // Entries a and c carry the error flag, which gives the count of 2 expected below.
    status.thermistors = {{"a", {30.0, true}}, {"b", {31.0, false}}, {"c", {0.0, true}}};
    m.scanner.driver->status = status;
    QSignalSpy statuses(&m.model, &StatusModel::newStatus);
    QSignalSpy stats(&m.model, &StatusModel::newStats);
    for (int id = 1; id <= 20; ++id) {
        m.frame(id, static_cast<std::uint64_t>(id - 1) * 10);
    }
    // The frames are in the window before polling starts, so the first tick already has measured
    // figures to send. The clock stays where the last frame left it, which keeps them at 100.
    m.ready.value.set(true);
    ASSERT_TRUE(processUntil([&] { return m.scanner.driver->sent().size() >= 2; }));
    EXPECT_EQ(m.scanner.driver->sent().front(), std::make_pair(100, 100));
    ASSERT_TRUE(processUntil([&] { return stats.count() >= 1; }));
    // Charging status 1 arrives as true, because any value other than 0 counts as charging.
    EXPECT_EQ(statuses.at(0), (QList<QVariant>{80, true, 40, 31.5}));
    EXPECT_EQ(m.model.fanStatus(), 2);
    EXPECT_EQ(m.model.frameRate(), 24.0);
    EXPECT_TRUE(m.model.noContact());
    EXPECT_EQ(m.model.thermistorError(), 2);

    m.ready.value.set(false);
    // No event loop turn is needed: the slot resets the fan during the change of readiness.
    EXPECT_EQ(m.model.fanStatus(), 0);
    // A request already on its way may still land; then fifty polling periods pass quietly.
    ASSERT_TRUE(test::passTimersOf(10));
    const int after = m.scanner.driver->requests();
    ASSERT_TRUE(test::passTimersOf(50));
    EXPECT_EQ(m.scanner.driver->requests(), after);
}

TEST(StatusModelTest, AFailedStatusResetsTheFanAndLogs) {
    Model m;
    // Detected but not enabled gives fan status 1.
    m.scanner.driver->status.fanDetected = true;
    m.ready.value.set(true);
    ASSERT_TRUE(processUntil([&] { return m.model.fanStatus() == 1; }));
    LogCapture errors(log::Level::error);
    m.scanner.driver->error = driver::Error(driver::ErrorType::timeout, "late");
    // With a period of one hour the next tick is far off. Switching readiness off and on again
    // sends a fresh request at once, and this one meets the error.
    m.ready.value.set(false);
    m.ready.value.set(true);
    ASSERT_TRUE(processUntil([&] { return !errors.texts().isEmpty(); }));
    EXPECT_EQ(m.model.fanStatus(), 0);
    EXPECT_TRUE(errors.texts().front().startsWith("failed to retrieve probe status: "));
}

// Stream 1 has no sweep time, while 3 and 5 both have one, so 3 is chosen as the first in map
// order.
TEST(StatusModelTest, TracksTheFirstStreamWithASweepTime) {
    Model m;
    ImageInfo plain;
    ImageInfo spectral;
    spectral.spectral.emplace();
    spectral.spectral->mode = sequence::DuplexMode::mono;
    spectral.spectral->lrp = 100;
    spectral.size.numberOfLines = 4;
    m.scanner.core.imageInfoSignal()(InfoMap::make({{1, plain}, {3, spectral}, {5, spectral}}));
    ASSERT_TRUE(processUntil([&] { return m.model.trackedStream() == 3; }));
    // A new description without a sweep time does not keep the old choice; tracking returns to
    // stream 0.
    m.scanner.core.imageInfoSignal()(InfoMap::make({{1, plain}}));
    ASSERT_TRUE(processUntil([&] { return m.model.trackedStream() == 0; }));
    // A null map is accepted and also leads to stream 0.
    m.scanner.core.imageInfoSignal()(nullptr);
    test::drainEvents();
    EXPECT_EQ(m.model.trackedStream(), 0u);
}

} // namespace
} // namespace qov::wifi
