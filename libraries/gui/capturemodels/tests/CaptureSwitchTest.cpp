/*
 * Runs the capture model over a real cine to check that a workflow or exam switch ends a running
 * cine capture at once. Frames are streamed in before and after the switch, and the result may
 * hold just the earlier ones, together with the probe and view settings of the capture's start.
 * The same test body runs once for each kind of switch.
 */
#include "CaptureFixture.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/testsupport/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace qov::model {
namespace {

using namespace capturetest;

constexpr std::uint64_t sec = cine::test::sec;

/// The model over a real cine that keeps and waits for 20 s.
class CaptureOverCineTest : public CaptureModelTest,
                            public ::testing::WithParamInterface<const char*> {
protected:
    // The model can be built here because the members below already exist when the body runs. The
    // destructor drops it by hand: it belongs to the base class and would otherwise outlive the
    // cine and the handle it works on.
    CaptureOverCineTest() { build(handle.frames()); }
    ~CaptureOverCineTest() override { capture.reset(); }

    /// One B frame a second from 100 s, ids from `first`.
    void stream(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = first; i < first + count; ++i) {
            const auto shown = cine::test::image(map, 1, i, 100 * sec + i * sec);
            real.addImage(shown, shown);
        }
    }

    /// Delivers to the model everything the cine has answered so far.
    void settle() {
        // Atomic, so the answer may be given on another thread than the one that polls it.
        std::atomic<bool> answered{false};
        real.fetchProcessed([&](const cine::ImageSet&) { answered = true; });
        ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
        test::drainEvents();
    }

    const std::shared_ptr<const InfoMap> map =
        InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    Cine real{20, 20};
    CineCapture handle{real};
};

TEST_P(CaptureOverCineTest, ASwitchEndsTheRunningCaptureWithTheFramesBeforeIt) {
    const ProbeRef first("L7", "S1", boost::none);
    const std::map<std::string, std::function<void()>> switches{
        {"workflow", [this] { capture->onWorkflowChanged(); }},
        {"exam", [this] { capture->examStartedOrResumed(nullptr, ProbeRef("C3", "S2", {})); }},
    };
    capture->examStartedOrResumed(nullptr, first);
    show();
    capture->setZoom(2.0);
    capture->captureCine();
    stream(0, 5);
    // The frames lie at 100 to 104 s, so 4 of the 20 seconds have passed and 16 remain. Waiting
    // for this value also makes sure that the fifth frame has arrived before the switch.
    ASSERT_TRUE(test::processUntil([&] { return capture->remainingCaptureTime() == 16; }));
    capture->setZoom(3.0);

    switches.at(GetParam())();
    EXPECT_FALSE(capture->captureInProgress()) << "ended at once";
    EXPECT_EQ(capture->remainingCaptureTime(), 0);
    // These frames, at 105 s and later, must not get into the capture; settle() gives them the
    // chance to do so before the checks.
    stream(5, 30);
    settle();

    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"cineCleared", "captureTriggered", "movieCaptured",
                                                "newCapture"}));
    const Captured& c = captured[0];
    ASSERT_EQ(c.images->size(), 5u) << "none made after the switch";
    EXPECT_EQ(c.images->front().time(), 100 * sec);
    EXPECT_EQ(c.images->back().time(), 104 * sec);
    EXPECT_EQ(c.probe, first);
    ASSERT_TRUE(c.record.contexts.at(0).view);
    EXPECT_EQ(c.record.contexts[0].view->zoom, 2.0) << "the snapshot of the start";
    EXPECT_FALSE(capture->captureInProgress());
}

// The values must be keys of the switches map in the test, because at() throws for an unknown one.
INSTANTIATE_TEST_SUITE_P(Switches, CaptureOverCineTest, ::testing::Values("workflow", "exam"));

} // namespace
} // namespace qov::model
