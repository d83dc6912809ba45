#include "gui/scanning/CineFreeze.h"

#include "core/cine/Cine.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qov {
namespace {

using namespace cine::test;

FreezeInfo report(bool running, driver::FreezeType type = driver::FreezeType::button) {
    FreezeInfo info;
    info.type = type;
    info.running = running;
    return info;
}

/// A real cine behind the gate, with what it tells recorded.
struct Gate {
    Gate() {
        cine.frozenSignal().connect([this](bool frozen) {
            const std::lock_guard<std::mutex> lock(mutex);
            frozenTold.push_back(frozen);
        });
        cine.framesSignal().connect([this](int, const cine::FrameList&) {
            const std::lock_guard<std::mutex> lock(mutex);
            ++published;
        });
        cine.frameSignal().connect([this](const cine::Frame& frame) {
            const std::lock_guard<std::mutex> lock(mutex);
            shown = frame;
        });
    }

    /// Live B frames one second apart from `from` seconds on.
    void add(std::uint32_t count, std::uint32_t from) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto shown = image(map, 1, from + i, (100 + from + i) * sec, 10);
            cine.addImage(shown, shown);
        }
    }

    /// The times the cine holds, once every request before has run on its thread.
    std::vector<std::uint64_t> held() {
        std::promise<std::vector<std::uint64_t>> times;
        cine.fetchProcessed([&times](const cine::ImageSet& set) {
            std::vector<std::uint64_t> found;
            for (const Image& each : set ? *set : std::vector<Image>()) {
                found.push_back(each.time());
            }
            times.set_value(found);
        });
        return test::getWithin(times.get_future());
    }

    std::vector<bool> told() {
        const std::lock_guard<std::mutex> lock(mutex);
        return frozenTold;
    }

    const std::shared_ptr<const InfoMap> map = InfoMap::make({{1, stream(DataType::bPreScan)}});
    std::mutex mutex;
    std::vector<bool> frozenTold;
    int published = 0;
    cine::Frame shown;
    Cine cine{20, 20};
    CineFreeze gate{cine};
};

TEST(CineFreeze, TheUsersFreezeALossAndAStopReportEachFreezeALiveCineAtOnce) {
    const std::vector<std::pair<const char*, std::function<void(CineFreeze&)>>> freezes{
        {"the user's freeze", [](CineFreeze& gate) { gate.onImagingHeld(true); }},
        {"a lost link", [](CineFreeze& gate) { gate.onLinkLost(); }},
        {"the scanner's stop report",
         [](CineFreeze& gate) { gate.onScannerReport(report(false)); }},
    };
    for (const auto& [name, freeze] : freezes) {
        SCOPED_TRACE(name);
        Gate g;
        g.add(3, 0);
        ASSERT_EQ(g.held().size(), 3u);
        freeze(g.gate);
        EXPECT_TRUE(g.cine.isFrozen()) << "not at once";
        // Frames that arrive after are dropped.
        g.add(2, 3);
        EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}));
        EXPECT_EQ(g.told(), std::vector<bool>{true});
    }
}

TEST(CineFreeze, AFrozenCineKeepsTheUsersPlaceWhateverLaterFreezesAndReleasesSay) {
    Gate g;
    g.add(3, 0);
    g.gate.onImagingHeld(true);
    g.held();
    ASSERT_EQ(g.published, 1);
    g.cine.scroll(100 * sec);
    g.held();
    const cine::Frame place = g.shown;
    ASSERT_EQ(place.start, 100 * sec);

    // A late stop report, the relink's stop, a second hold, a loss, the user's release: the
    // cine stays as the user left it until the scanner runs.
    g.gate.onScannerReport(report(false));
    g.gate.onImagingHeld(true);
    g.gate.onLinkLost();
    g.gate.onImagingHeld(false);
    EXPECT_TRUE(g.cine.isFrozen());
    EXPECT_EQ(g.held().size(), 3u);
    EXPECT_EQ(g.published, 1) << "the frames were published again";
    EXPECT_EQ(g.shown.start, place.start);
    EXPECT_EQ(g.told(), std::vector<bool>{true});
}

TEST(CineFreeze, TheFirstOfARunReportAndARunAnswerEmptiesTheCineOnce) {
    const std::vector<std::pair<const char*, std::vector<std::function<void(CineFreeze&)>>>> orders{
        {"the report first",
         {[](CineFreeze& gate) { gate.onScannerReport(report(true)); },
          [](CineFreeze& gate) { gate.onSequenceStarted(); }}},
        {"the answer first",
         {[](CineFreeze& gate) { gate.onSequenceStarted(); },
          [](CineFreeze& gate) { gate.onScannerReport(report(true)); }}},
    };
    for (const auto& [name, steps] : orders) {
        SCOPED_TRACE(name);
        Gate g;
        g.add(3, 0);
        g.gate.onImagingHeld(true);
        g.gate.onImagingHeld(false);
        steps.front()(g.gate);
        EXPECT_FALSE(g.cine.isFrozen());
        EXPECT_TRUE(g.held().empty());
        // Live frames that came meanwhile stay when the second arrives.
        g.add(2, 10);
        const auto& second = steps.back();
        std::thread([&] { second(g.gate); }).join();
        EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{110 * sec, 111 * sec}));
        EXPECT_EQ(g.told(), (std::vector<bool>{true, false}));
    }
}

TEST(CineFreeze, WhileTheUserHoldsOnlyTheScannersOwnRunUnfreezes) {
    using T = driver::FreezeType;
    struct Case {
        const char* name;
        T type;
        bool held; // the hold is still on when the report comes
        bool unfreezes;
    };
    const std::vector<Case> cases{
        {"a run asked before the user's freeze", T::ignore, true, false},
        {"the scanner's button", T::button, true, true},
        {"a shake", T::wakeOnShake, true, true},
        {"an automatic type", T::stationary, true, false},
        {"a run asked after the release", T::ignore, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate g;
        g.add(3, 0);
        g.gate.onImagingHeld(true);
        if (!c.held) {
            g.gate.onImagingHeld(false);
        }
        // From the driver's thread, as reports come.
        std::thread([&] { g.gate.onScannerReport(report(true, c.type)); }).join();
        EXPECT_EQ(g.cine.isFrozen(), !c.unfreezes);
        g.add(2, 10);
        if (c.unfreezes) {
            EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{110 * sec, 111 * sec}));
            EXPECT_EQ(g.told(), (std::vector<bool>{true, false}));
        } else {
            EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}))
                << "the frozen frames were emptied";
            EXPECT_EQ(g.told(), std::vector<bool>{true});
        }
    }
}

TEST(CineFreeze, TapsDuringAHiccupKeepWhatTheFirstFreezeHeld) {
    // Freeze, unfreeze and freeze tapped while nothing gets through; then the stop's, the
    // run's and the second stop's reports arrive together.
    Gate g;
    g.add(3, 0);
    g.gate.onImagingHeld(true);
    g.gate.onImagingHeld(false);
    g.gate.onImagingHeld(true);
    std::thread([&] {
        g.gate.onScannerReport(report(false, driver::FreezeType::ignore));
        g.gate.onScannerReport(report(true, driver::FreezeType::ignore));
        g.gate.onScannerReport(report(false, driver::FreezeType::ignore));
    }).join();
    g.add(2, 10);
    EXPECT_TRUE(g.cine.isFrozen());
    EXPECT_EQ(g.held(), (std::vector<std::uint64_t>{100 * sec, 101 * sec, 102 * sec}));
    EXPECT_EQ(g.told(), std::vector<bool>{true});
}

} // namespace
} // namespace qov
