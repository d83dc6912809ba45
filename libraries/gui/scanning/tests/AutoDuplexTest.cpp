/*
 * Drives the AutoDuplex state machine through its setters, image sets and parameters, and checks
 * the state, the mode and whether duplex is possible. State changes need the event loop, so the
 * tests call settle before they ask for a state. imagesAt supplies sets that differ only in their
 * times, and Timing supplies a probe, metrics and a gate together with the window durations
 * expected from them.
 */
#include "gui/scanning/AutoDuplex.h"

#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/ProbeFunctions.h"
#include "core/sequence/Timing.h"
#include "core/testsupport/LogRecords.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov {
namespace {

using sequence::DuplexMode;

/// Lets the machine handle its queued events; bounded by rounds, not time.
void settle() {
    // Handling one event may queue another, so a single pass might not reach the final state.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

// Times are in nanoseconds: the first test treats 1000000000 as one second.
ImageWrapper imagesAt(std::vector<std::uint64_t> times) {
    auto images = std::make_shared<std::vector<Image>>();
    for (const auto time : times) {
        images->emplace_back(nullptr, 1u, 0u, time, nullptr);
    }
    return ImageWrapper(std::move(images));
}

struct Timing {
    Probe probe;
    prescan::Metrics b;
    prescan::Metrics pw;
    prescan::ROI gate{0, 0, 100, 200};

    Timing() {
        // These rates fix the decimations written out below: 40 / 20 = 2 for PW and 40 / 10 = 4
        // for B. Change them together.
        probe.capabilities.rxClockFreq = 40;
        b.samplingRate = 10;
        pw.samplingRate = 20;
    }

    double pwDuration() const {
        return sequence::windowDuration(
            sequence::receiveWindow(probe, 2, probe::sampleToDepth(gate.startSample, pw),
                                    probe::sampleToDepth(gate.endSample, pw), pw.vsound));
    }
    double bDuration(double depth) const {
        return sequence::windowDuration(sequence::receiveWindow(probe, 4, 0, depth, b.vsound));
    }
    /// A depth and a PRF whose period 1000 / PRF is exactly D_B + D_PW in doubles.
    std::pair<double, double> exactFit() const {
        // Tries depths from 0.10 to 49.99. Rounding means 1000 / (1000 / sum) need not give sum
        // back, so a depth is accepted only when the whole expression returns D_B exactly; the
        // boundary test relies on that equality.
        for (int step = 10; step < 5000; ++step) {
            const double depth = step * 0.01;
            const double sum = bDuration(depth) + pwDuration();
            const double prf = 1000.0 / sum;
            if (1000.0 / prf - pwDuration() == bDuration(depth)) {
                return {depth, prf};
            }
        }
        ADD_FAILURE() << "no exact fit";
        return {0, 0};
    }

    void apply(AutoDuplex& duplex, double depth, double prfKHz) const {
        // The probe is copied here, so changing the Timing later does not alter the one already
        // handed over.
        duplex.newBColorInfo(ProbeWrapper(nullptr, std::make_shared<const Probe>(probe)));
        duplex.setBMetrics(b);
        duplex.setPwMetrics(pw);
        duplex.setPwRoi(gate);
        UserControlsCalc controls;
        controls.targetDepth = depth;
        duplex.setUserControls(controls);
        duplex.setPwPrf(Quantity(prfKHz, UnitType::kHz));
    }
};

TEST(AutoDuplex, WalksFromGateAdjustmentToMonoImagingWhenDuplexIsImpossible) {
    AutoDuplex duplex;
    settle();
    EXPECT_TRUE(duplex.inState("modeOff"));
    EXPECT_EQ(duplex.duplexMode(), DuplexMode::duplex);

    // Set before PW mode is switched on, so the machine enters gate adjustment and waits there.
    duplex.setAdjustingGate(true);
    duplex.setPwModeActive(true);
    settle();
    EXPECT_TRUE(duplex.inState("gateAdjustment"));
    EXPECT_EQ(duplex.duplexMode(), DuplexMode::bimage);
    EXPECT_TRUE(duplex.bImageOnly());

    duplex.setAdjustingGate(false);
    settle();
    EXPECT_TRUE(duplex.inState("gatheringB"));

    duplex.newImage(imagesAt({5}));
    // Counting starts at 5, so 1000000003 is 999999998 later and still short. The set at
    // 1000000005 is exactly one second later and completes the gathering.
    duplex.newImage(imagesAt({6, 999999999 + 4}));
    settle();
    EXPECT_TRUE(duplex.inState("gatheringB")) << "a second is not over";
    QSignalSpy frames(&duplex, &AutoDuplex::gotBFrames);
    duplex.newImage(imagesAt({1000000005}));
    settle();
    EXPECT_EQ(frames.count(), 1);
    // No probe timing was applied, so duplex stays impossible and the gathering ends in mono.
    EXPECT_TRUE(duplex.inState("monoImaging"));
    EXPECT_EQ(duplex.duplexMode(), DuplexMode::mono);
    EXPECT_FALSE(duplex.bImageOnly());

    // Each of these returns to gate adjustment and so to gathering B frames.
    const std::vector<std::function<void()>> returns = {[&] {
                                                            duplex.setFrozen(true);
                                                            duplex.setFrozen(false);
                                                        },
                                                        [&] { emit duplex.cineCleared(); },
                                                        [&] { duplex.setAdjustingGate(true); }};
    for (std::size_t i = 0; i < returns.size(); ++i) {
        duplex.setAdjustingGate(false);
        settle();
        // The times start again from 0, below those used before, so gathering must begin afresh
        // after each return. The next set, two seconds on, completes it.
        duplex.newImage(imagesAt({0}));
        duplex.newImage(imagesAt({2000000000}));
        settle();
        ASSERT_TRUE(duplex.inState("monoImaging")) << i;
        returns[i]();
        settle();
        EXPECT_EQ(duplex.duplexMode(), DuplexMode::bimage) << i;
        // Both states are accepted: with adjustment off the machine moves on to gathering, while
        // the last action leaves adjustment on.
        EXPECT_TRUE(duplex.inState("gateAdjustment") || duplex.inState("gatheringB")) << i;
    }

    duplex.setPwModeActive(false);
    settle();
    EXPECT_TRUE(duplex.inState("modeOff"));
    EXPECT_EQ(duplex.duplexMode(), DuplexMode::bimage) << "modeOff keeps the last mode";
}

TEST(AutoDuplex, FrozenImagesAreIgnored) {
    AutoDuplex duplex;
    settle();
    duplex.setPwModeActive(true);
    settle();
    QSignalSpy frames(&duplex, &AutoDuplex::gotBFrames);
    duplex.newImage(imagesAt({0}));
    duplex.setFrozen(true);
    // Three seconds after the first image, this would complete the gathering if frozen images
    // counted.
    duplex.newImage(imagesAt({3000000000}));
    duplex.newImage(ImageWrapper());
    EXPECT_EQ(frames.count(), 0);
}

TEST(AutoDuplex, DuplexWhenTheBWindowFitsInThePulsePeriod) {
    const Timing timing;
    const auto [depth, prf] = timing.exactFit();
    AutoDuplex duplex;
    settle();
    duplex.setPwModeActive(true);
    timing.apply(duplex, depth, prf);
    settle();
    EXPECT_TRUE(duplex.duplexPossible()) << "1000/PRF - D_PW = D_B is duplex";
    EXPECT_TRUE(duplex.inState("duplexPossible"));
    EXPECT_EQ(duplex.duplexMode(), DuplexMode::duplex);

    duplex.setCfiActivated(true);
    settle();
    EXPECT_FALSE(duplex.duplexPossible()) << "never with colour flow";
    EXPECT_TRUE(duplex.inState("gatheringB"));
    duplex.setCfiActivated(false);
    // Read without settle: the possibility follows the setter at once, while the state waits for
    // events.
    EXPECT_TRUE(duplex.duplexPossible());

    // The next double above the fitting PRF, the smallest step that shortens the period.
    duplex.setPwPrf(Quantity(std::nextafter(prf, 1e9), UnitType::kHz));
    EXPECT_FALSE(duplex.duplexPossible()) << "a slightly shorter period is too short";
    duplex.setPwPrf(Quantity(prf * 1000, UnitType::Hz));
    EXPECT_TRUE(duplex.duplexPossible());
}

TEST(AutoDuplex, DecimationsRoundHalfAwayFromZeroAndZeroMakesDuplexImpossible) {
    struct Case {
        double clock;
        double rate;
        std::uint32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 40 / 16 = 2.5 gives 3, 40 / 80 = 0.5 gives 1 and 40 / 100 = 0.4 gives 0. NaN and negative
    // ratios give 0, and 1e15 is held at the largest 32-bit value.
    for (const Case& each : {Case{40, 16, 3}, Case{40, 80, 1}, Case{40, 100, 0}, Case{40, 20, 2},
                             Case{nan, 20, 0}, Case{-40, 20, 0}, Case{1e12, 1e-3, 4294967295u}}) {
        EXPECT_EQ(AutoDuplex::decimation(each.clock, each.rate), each.expected)
            << each.clock << " / " << each.rate;
    }

    Timing timing;
    timing.b.samplingRate = 100; // 40 / 100 rounds to 0
    AutoDuplex duplex;
    // At 0.01 kHz the period is 1000 / 0.01 = 100000, so a lack of time cannot be what rules
    // duplex out.
    timing.apply(duplex, 1, 0.01);
    EXPECT_FALSE(duplex.duplexPossible());
}

TEST(AutoDuplex, FollowsItsParametersAndPublishesTheMode) {
    // Changes are reported before they are stored: evaluate afterwards, as the provider does.
    std::vector<std::weak_ptr<parameter::Assignments>> changed;
    auto collection = std::make_shared<parameter::Collection>(
        [&changed](std::weak_ptr<parameter::Assignments> assignments) {
            changed.push_back(std::move(assignments));
        });
    AutoDuplex duplex;
    duplex.newParameters(CollectionWrapper{collection});
    settle();
    collection->get("pwModeEnabled")->setValue(true);
    // The list is emptied before the loop, so changes reported during evaluate do not disturb the
    // iteration. Assignments that no longer exist are skipped.
    for (const auto& each : std::exchange(changed, {})) {
        if (const auto held = each.lock()) {
            held->evaluate();
        }
    }
    settle();
    EXPECT_TRUE(duplex.inState("gatheringB"));
    ASSERT_TRUE(collection->find("pwMode"));
    EXPECT_EQ(collection->find("pwMode")->toString(), "bimage");

    const QMetaObject* meta = duplex.metaObject();
    // ScanningMain::newImageListener finds slots by signature text and goes on without a missing
    // one as long as another matches, so a renamed slot would go unnoticed there.
    for (const char* slot :
         {"newBColorInfo(const qov::ProbeWrapper&)", "newImage(const qov::ImageWrapper&)",
          "setFrozen(bool)", "newParameters(const qov::CollectionWrapper&)"}) {
        EXPECT_GE(meta->indexOfSlot(QMetaObject::normalizedSignature(slot).constData()), 0) << slot;
    }
}

TEST(AutoDuplex, ACollectionItCannotFollowIsLoggedAndNeverThrown) {
    auto collection =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    // A number where the PW flag belongs.
    collection->get("pwModeEnabled")->setValue(Quantity(2));
    const test::LogRecords errors(log::Level::error);
    AutoDuplex duplex;
    EXPECT_NO_THROW(duplex.newParameters(CollectionWrapper{collection}));
    const std::vector<std::string> texts = errors.texts();
    ASSERT_EQ(texts.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(texts[0].rfind("automatic duplex: ", 0), 0u) << texts[0];
}

} // namespace
} // namespace qov
