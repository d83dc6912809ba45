#include "core/parameter/UserControlsCalc.h"
#include "core/table/Dtgc.h"
#include "core/table/Tgc.h"
#include "core/table/tests/ProbeFixtures.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::table {
namespace {

using driver::HardwareVersion;
using qov::test::errorOf;
using sequence::TgcSection;

/// Sample i of row r, undoing the pairwise swap of the stored codes.
std::uint16_t sample(const TGCBase& table, int row, int i) {
    return table.codes()[static_cast<std::size_t>(256 * row + (i ^ 1))];
}

Probe noLens(Probe probe) {
    probe.geometry.lensthickness = 0.0;
    probe.adapter.reset();
    return probe;
}

TEST(TgcMaxCode, BothGenerations) {
    struct Case {
        HardwareVersion hardware;
        double gain;
        std::uint16_t code;
    };
    const Case cases[] = {
        // v1: 32768 - (40 - dB) × 32768 / 40 = dB × 819.2.
        {HardwareVersion::v1, 0.0, 0},
        {HardwareVersion::v1, 20.0, 16384},
        {HardwareVersion::v1, 40.0, 32768},
        {HardwareVersion::v1, 50.0, 40960},
        {HardwareVersion::v1, -5.0, 0},     // -4096 clamps to 0
        {HardwareVersion::v1, 90.0, 65535}, // 73728 clamps
        // v2: v = (dB - 40) × -1.6 / 35 - 0.8 within ±0.8, code = (v + 2.5) × 13107.
        {HardwareVersion::v2, 40.0, 22282}, // 1.7 × 13107 = 22281.9
        {HardwareVersion::v2, 60.0, 22282},
        {HardwareVersion::v2, 5.0, 43253}, // 3.3 × 13107 = 43253.1
        {HardwareVersion::v2, -10.0, 43253},
        {HardwareVersion::v2, 22.5, 32768}, // v = 0: 32767.5 rounds away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tgcMaxCode(c.hardware, c.gain), c.code)
            << static_cast<int>(c.hardware) << " " << c.gain;
    }
    EXPECT_EQ(tgcMaxCode(HardwareVersion::v1, std::nan("")), 0);
}

TEST(Tgc, SeventySevenMillimetreRampOnV1) {
    // vsound 1540, no lens: t(77 mm) = 77 × 1000 / 770 = 100 µs, so the gain rises by
    // 40 / 100 = 0.4 dB per µs; v1 code = dB × 819.2.
    TGC table;
    const auto rows =
        table.build(1540.0, noLens(test::v1Linear()), {{"ramp", {{0.0, 0.0}, {40.0, 77.0}}}}, {});
    EXPECT_EQ(rows, (std::map<std::string, std::int32_t>{{"ramp", 0}}));
    const auto& codes = table.codes();
    // Stored pairwise swapped: sample 1 (0.4 dB × 819.2 = 327.68 -> 328), sample 0 (0),
    // sample 3 (1.2 × 819.2 = 983.04 -> 983), sample 2 (0.8 × 819.2 = 655.36 -> 655).
    EXPECT_EQ(codes[0], 328);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(codes[2], 983);
    EXPECT_EQ(codes[3], 655);
    EXPECT_EQ(sample(table, 0, 99), 32440); // 39.6 × 819.2 = 32440.32
    for (int i = 100; i < 256; ++i) {
        ASSERT_EQ(sample(table, 0, i), 32768) << i;
    }
    for (std::size_t k = 256; k < codes.size(); ++k) {
        ASSERT_EQ(codes[k], 0) << k;
    }
}

TEST(Tgc, LensOffsetDelaysTheCurveAndLimiterClampsToZeroAndHundred) {
    // A 1 mm lens adds 1000 / 770 = 1.2987 µs: the step from 10 to 30 dB between 0 and
    // 77 mm then starts after sample 1. Gains below 0 and above 100 dB are limited.
    TGC table;
    table.build(1540.0, test::v1Linear(),
                {{"a", {{10.0, 0.0}, {30.0, 77.0}}}, {"b", {{-20.0, 0.0}}}, {"c", {{150.0, 0.0}}}},
                {});
    EXPECT_EQ(sample(table, 0, 0), 8192); // 10 dB × 819.2
    EXPECT_EQ(sample(table, 0, 1), 8192);
    // Sample 2: 10 + (2 - 1.2987) × 20 / 100 = 10.14026 dB -> 8306.9 -> 8307.
    EXPECT_EQ(sample(table, 0, 2), 8307);
    EXPECT_EQ(sample(table, 1, 17), 0);     // -20 dB limited to 0
    EXPECT_EQ(sample(table, 2, 17), 65535); // 100 dB: 81920 saturates
    EXPECT_DOUBLE_EQ(table.lensOffset(), 1.0);
}

TEST(Tgc, PointsWithoutIncreasingDepthFollowTheCursorUnsorted) {
    // Times 0, 100 and 50 µs: the cursor passes the first two, then sits past the last point,
    // whose gain holds from sample 101 on; samples up to 100 interpolate the first two.
    TGC table;
    table.build(1540.0, noLens(test::v1Linear()), {{"a", {{0.0, 0.0}, {20.0, 77.0}, {30.0, 38.5}}}},
                {});
    EXPECT_EQ(sample(table, 0, 50), 8192);   // 10 dB
    EXPECT_EQ(sample(table, 0, 100), 16384); // 20 dB
    EXPECT_EQ(sample(table, 0, 101), 24576); // 30 dB
}

TEST(Tgc, AutoGainRowIsTheFirstSelectedCurveFound) {
    const Probe probe = noLens(test::v1Linear());
    const TgcSection tgc{{"1", {{10.0, 0.0}}}, {"2", {{20.0, 0.0}}}};
    TGC table;
    table.build(1540.0, probe, tgc, {"missing", "2", "1"});
    EXPECT_EQ(table.autoGainRow(), 1);
    EXPECT_EQ(table.autoGainPoints(), tgc.at("2"));

    table.updateAutoGainCurve({{30.0, 0.0}}, 1540.0);
    EXPECT_EQ(sample(table, 1, 5), 24576); // 30 dB
    EXPECT_EQ(sample(table, 0, 5), 8192);  // the other row untouched

    table.build(1540.0, probe, tgc, {"missing"});
    EXPECT_EQ(table.autoGainRow(), -1);
    EXPECT_TRUE(table.autoGainPoints().empty());
    const auto before = table.codes();
    table.updateAutoGainCurve({{30.0, 0.0}}, 1540.0);
    EXPECT_EQ(table.codes(), before);
}

TEST(Tgc, AFailedBuildKeepsTheAutoGainRowAndLens) {
    TGC table;
    table.build(1540.0, test::v1Linear(), {{"a", {{10.0, 0.0}}}, {"b", {{10.0, 0.0}}}}, {"b"});
    EXPECT_ANY_THROW(
        table.build(1540.0, noLens(test::v2Curved192()), {{"a", {{10.0, 0.0}}}, {"z", {}}}, {"a"}));
    EXPECT_EQ(table.autoGainRow(), 1);
    EXPECT_DOUBLE_EQ(table.lensOffset(), 1.0);
    // The points and hardware of the failed build are already taken.
    EXPECT_EQ(table.hardware(), HardwareVersion::v2);
    EXPECT_EQ(table.autoGainPoints().size(), 1u);
}

TEST(Dtgc, CodesAndLimits) {
    // 1024 × 10^(dB / 20): 0 dB -> 1024; +40 dB limited to 100/3 dB -> 46.4159 × 1024 = 47530.0;
    // -80 dB limited to -200/3 dB -> 0.000464 × 1024 = 0.48 -> 0.
    DTGC table;
    table.build(1540.0, test::v1Linear(),
                {{"a", {{0.0, 0.0}}}, {"b", {{40.0, 0.0}}}, {"c", {{-80.0, 0.0}}}}, {},
                UserControlsCalc{});
    EXPECT_EQ(sample(table, 0, 0), 1024);
    EXPECT_EQ(sample(table, 1, 0), 47530);
    EXPECT_EQ(sample(table, 2, 0), 0);
    EXPECT_EQ(dtgcCode(std::nan("")), 0);
}

TEST(Dtgc, PointsLieSixHundredEightReceiveClocksLater) {
    // 608 / 60 MHz = 10.1333 µs. A ramp 0 -> 20 dB over 0 -> 77 mm then holds 0 dB up to
    // sample 10, gives (11 - 10.1333) × 0.2 = 0.17333 dB at 11 (1.020156 × 1024 = 1044.6 -> 1045)
    // and 20 dB (10240) from sample 111 on.
    DTGC table;
    table.build(1540.0, noLens(test::v1Linear()), {{"a", {{0.0, 0.0}, {20.0, 77.0}}}}, {},
                UserControlsCalc{});
    EXPECT_EQ(sample(table, 0, 10), 1024);
    EXPECT_EQ(sample(table, 0, 11), 1045);
    EXPECT_LT(sample(table, 0, 110), 10240);
    EXPECT_EQ(sample(table, 0, 111), 10240);
}

TEST(Dtgc, SliderCurveIsAddedToSelectedCurvesOnly) {
    UserControlsCalc controls;
    controls.topGain = 6.0;
    controls.centerGain = 6.0;
    controls.bottomGain = 6.0;
    controls.targetDepth = 5.0;
    DTGC table;
    const auto rows =
        table.build(1540.0, test::v1Linear(), {{"plain", {{0.0, 0.0}}}, {"slid", {{0.0, 0.0}}}},
                    {"slid", "absent"}, controls);
    EXPECT_EQ(rows, (std::map<std::string, std::int32_t>{{"plain", 0}, {"slid", 1}}));
    EXPECT_EQ(sample(table, 0, 40), 1024);
    EXPECT_EQ(sample(table, 1, 40), 2043); // 10^(6 / 20) × 1024 = 1.99526 × 1024 = 2043.15
}

TEST(Dtgc, SliderPointsSitAtASixthHalfAndFiveSixthsOfTheTargetDepth) {
    // No lens, target depth 4.62 cm: D = 46.2 mm; times 7.7, 23.1 and 38.5 mm -> 10, 30 and
    // 50 µs, each plus 10.1333. Gains -6, 0 and +6 dB on a flat 0 dB curve.
    UserControlsCalc controls;
    controls.topGain = -6.0;
    controls.centerGain = 0.0;
    controls.bottomGain = 6.0;
    controls.targetDepth = 4.62;
    DTGC table;
    table.build(1540.0, noLens(test::v1Linear()), {{"a", {{0.0, 0.0}}}}, {"a"}, controls);
    EXPECT_EQ(sample(table, 0, 20), 513); // -6 dB: 0.501187 × 1024 = 513.2
    EXPECT_EQ(sample(table, 0, 41),
              1055); // (41 - 40.1333) × 0.3 = 0.26 dB: 1.030386 × 1024 = 1055.1
    EXPECT_EQ(sample(table, 0, 200), 2043);
}

TEST(Dtgc, GrowsToSixteenCurvesOnV2AndNeverShrinks) {
    TgcSection sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen["c" + std::to_string(100 + i)] = {{0.0, 0.0}};
    }
    DTGC table;
    EXPECT_EQ(table.size(), 4096u);
    const auto rows = table.build(1540.0, test::v2Curved192(), sixteen, {}, UserControlsCalc{});
    EXPECT_EQ(rows.size(), 16u);
    EXPECT_EQ(table.maxCurves(), 16);
    EXPECT_EQ(table.size(), 8192u);
    EXPECT_EQ(sample(table, 15, 0), 1024);

    table.build(1540.0, test::v1Linear(), {{"a", {{0.0, 0.0}}}}, {}, UserControlsCalc{});
    EXPECT_EQ(table.size(), 8192u);
    EXPECT_EQ(table.maxCurves(), 16);
    EXPECT_EQ(sample(table, 15, 0), 0) << "every row is cleared before the build";

    TGC tgc;
    EXPECT_NE(errorOf([&] { tgc.build(1540.0, test::v2Curved192(), sixteen, {}); }), "no error");
    EXPECT_EQ(tgc.size(), 4096u);
}

TEST(GainCurves, EmptyMapClearsTheTable) {
    TGC tgc;
    tgc.build(1540.0, test::v1Linear(), {{"a", {{10.0, 0.0}}}}, {"a"});
    EXPECT_TRUE(tgc.build(1540.0, test::v1Linear(), {}, {"a"}).empty());
    EXPECT_EQ(tgc.autoGainRow(), -1);
    EXPECT_EQ(tgc.codes(), std::vector<std::uint16_t>(2048, 0));
}

TEST(GainCurves, Errors) {
    TgcSection nine;
    for (int i = 0; i < 9; ++i) {
        nine[std::to_string(i)] = {{0.0, 0.0}};
    }
    TgcSection seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen["c" + std::to_string(100 + i)] = {{0.0, 0.0}};
    }
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* message;
    };
    const Case cases[] = {
        {"nine tgc", [&] { TGC().build(1540.0, test::v1Linear(), nine, {}); },
         "Too many TGCs: TGC id '8' would be #8"},
        {"nine v1 dtgc",
         [&] { DTGC().build(1540.0, test::v1Linear(), nine, {}, UserControlsCalc{}); },
         "Too many TGCs: TGC id '8' would be #8"},
        {"seventeen v2 dtgc",
         [&] { DTGC().build(1540.0, test::v2Curved192(), seventeen, {}, UserControlsCalc{}); },
         "Too many TGCs: TGC id 'c116' would be #16"},
        {"empty curve",
         [&] {
             TGC().build(1540.0, test::v1Linear(), {{"a", {{0.0, 0.0}}}, {"b", {}}}, {});
         },
         "TGC id 'b' is empty (need at least one point)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.build), c.message) << c.name;
    }
}

TEST(GainCurves, RowsBeforeAFailingCurveAreWritten) {
    TGC table;
    EXPECT_ANY_THROW(table.build(1540.0, test::v1Linear(), {{"a", {{20.0, 0.0}}}, {"b", {}}}, {}));
    EXPECT_EQ(sample(table, 0, 0), 16384);
    EXPECT_EQ(sample(table, 1, 0), 0);
}

} // namespace
} // namespace qov::table
