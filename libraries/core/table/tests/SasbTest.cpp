#include "core/table/Sasb.h"
#include "core/image/ImageInfo.h"
#include "core/table/SequenceOutput.h"
#include "core/table/tests/ProbeFixtures.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov::table {
namespace {

using qov::test::errorOf;

struct Record {
    std::vector<std::int16_t> index, weight, sine, cosine;
};

Record record(const Sasb& table, int d) {
    const auto* v = table.entries().data() + 128 * d;
    return {{v, v + 32}, {v + 32, v + 64}, {v + 64, v + 96}, {v + 96, v + 128}};
}

bool recordIsZero(const Sasb& table, int d) {
    const auto* v = table.entries().data() + 128 * d;
    return std::all_of(v, v + 128, [](std::int16_t x) { return x == 0; });
}

/// 20 MHz sampling, no delay: dz = 1540 / 20e6 / 2 = 38.5 µm per sample.
ImageInfo image(std::uint32_t samples, double firstElement, double lastElement, double firstAngle,
                double lastAngle, std::uint32_t lines = 128) {
    ImageInfo info;
    info.size.samplesPerLine = samples;
    info.size.numberOfLines = lines;
    info.size.sampleSize = 2;
    info.samplingRate = 20.0;
    info.delaySamples = 0.0;
    info.lines = {{firstElement, firstElement, firstAngle}, {lastElement, lastElement, lastAngle}};
    return info;
}

ImageInfo linearImage(std::uint32_t samples) {
    return image(samples, 0.0, 127.0, 0.0, 0.0);
}

SequenceOutput sequenceOutput(double shallow = 5.0, double deep = 3.0) {
    SequenceOutput out;
    out.shallowFreq = shallow;
    out.deepFreq = deep;
    out.filterDepth = 40.0;
    return out;
}

sequence::SasbInfo settings(double transition, double focus = 30.0, bool fineDelays = true) {
    sequence::SasbInfo s;
    s.transition = transition;
    s.focus = focus;
    s.vsound = 1540.0;
    s.window = WindowType::hamming;
    s.weight = true;
    s.fineDelays = fineDelays;
    return s;
}

std::vector<std::int16_t> bytesOf(const Sasb& table) {
    return table.entries();
}

TEST(Sasb, RecordsUpToTheSampleCountThenZero) {
    Sasb table;
    table.build(linearImage(2000), sequenceOutput(), {{"1", settings(10.0)}}, test::v1Linear());
    for (int d = 0; d < 1024; ++d) {
        ASSERT_FALSE(recordIsZero(table, d)) << d;
    }
    table.build(linearImage(300), sequenceOutput(), {{"1", settings(10.0)}}, test::v1Linear());
    for (int d = 0; d < 300; ++d) {
        ASSERT_FALSE(recordIsZero(table, d)) << d;
    }
    for (int d = 300; d < 1024; ++d) {
        ASSERT_TRUE(recordIsZero(table, d)) << d;
    }
    table.build(linearImage(0), sequenceOutput(), {{"1", settings(10.0)}}, test::v1Linear());
    EXPECT_EQ(table.entries(), std::vector<std::int16_t>(131072, 0));
}

TEST(Sasb, SamplesBeforeTheTransitionTakeOnlyTheirOwnLine) {
    // A transition at 500 mm lies past every sample (1024 × 38.5 µm = 39.4 mm): each record
    // takes index i everywhere, weight 1 / (2 × 1) × 32767 = 16383.5 -> 16384 on slot 31 only,
    // phase 0 (sine 0, cosine 32767), for both norms.
    for (bool rootOfSquares : {true, false}) {
        auto s = settings(500.0);
        s.weight = rootOfSquares;
        Sasb table;
        table.build(linearImage(1024), sequenceOutput(), {{"1", s}}, test::v1Curved());
        for (int d : {0, 1, 511, 1023}) {
            const Record r = record(table, d);
            EXPECT_EQ(r.index, std::vector<std::int16_t>(32, static_cast<std::int16_t>(d)));
            std::vector<std::int16_t> weights(32, 0);
            weights[31] = 16384;
            EXPECT_EQ(r.weight, weights) << d;
            EXPECT_EQ(r.sine, std::vector<std::int16_t>(32, 0));
            EXPECT_EQ(r.cosine, std::vector<std::int16_t>(32, 32767));
        }
    }
}

TEST(Sasb, AtTheFocusALinearArrayUsesOnlyTheLineItself) {
    // Linear v1 probe: lens 1 mm, focus 30 mm -> F = 0.031 m; h = 300 µm × 64 / 2 = 9600 µm,
    // tan = 0.0096 / 0.031 = 0.30968; lines 0 .. 127 over 128 lines: dx = 127 / 128 × 300 µm
    // = 297.66 µm. Sample 805: r = 805 × 38.5 µm = 0.0309925 m, |F - r| = 7.5 µm, so the half
    // width is dx and only slot 31 (n = 0) lies inside it: weight 16384, the others 0 with
    // index 805. Slot 31's two-way time 2r / c lands on sample 805 itself; with fine delays
    // its phase is 0.
    Sasb table;
    table.build(linearImage(1024), sequenceOutput(), {{"1", settings(10.0)}}, test::v1Linear());
    const Record r = record(table, 805);
    EXPECT_EQ(r.index, std::vector<std::int16_t>(32, 805));
    std::vector<std::int16_t> weights(32, 0);
    weights[31] = 16384;
    EXPECT_EQ(r.weight, weights);
    EXPECT_EQ(r.sine[31], 0);
    EXPECT_EQ(r.cosine[31], 32767);
}

TEST(Sasb, EveryGeometryTakesTheLineItselfAtItsOwnSample) {
    // For slot 31 (k = 0) both the straight and the law-of-cosines geometry reduce to a
    // two-way time of 2 (r - R') / c: the sample itself, with phase 0 under fine delays, and
    // the window's peak, so it outweighs every neighbour.
    struct Case {
        const char* name;
        Probe probe;
        ImageInfo image;
    };
    const Case cases[] = {
        {"linear", test::v1Linear(), linearImage(1024)},
        {"curved", test::v1Curved(), image(1024, 0.0, 127.0, -30.0, 30.0)},
        {"sector", test::v1Linear(), image(1024, 63.5, 63.5, -40.0, 40.0)},
    };
    for (const Case& c : cases) {
        Sasb table;
        table.build(c.image, sequenceOutput(), {{"1", settings(5.0)}}, c.probe);
        for (int d : {300, 500, 700, 1000}) {
            const Record r = record(table, d);
            EXPECT_EQ(r.index[31], d) << c.name << " " << d;
            EXPECT_EQ(r.sine[31], 0) << c.name << " " << d;
            EXPECT_EQ(r.cosine[31], 32767) << c.name << " " << d;
            EXPECT_EQ(*std::max_element(r.weight.begin(), r.weight.end()), r.weight[31])
                << c.name << " " << d;
            EXPECT_GT(r.weight[30], 0) << c.name << " " << d << ": the neighbour line contributes";
        }
    }
}

TEST(Sasb, GeometriesDiffer) {
    Sasb straight;
    straight.build(linearImage(1024), sequenceOutput(), {{"1", settings(5.0)}}, test::v1Linear());
    Sasb curved;
    curved.build(image(1024, 0.0, 127.0, -30.0, 30.0), sequenceOutput(), {{"1", settings(5.0)}},
                 test::v1Curved());
    Sasb sector;
    sector.build(image(1024, 63.5, 63.5, -40.0, 40.0), sequenceOutput(), {{"1", settings(5.0)}},
                 test::v1Linear());
    EXPECT_NE(bytesOf(straight), bytesOf(curved));
    EXPECT_NE(bytesOf(straight), bytesOf(sector));
    EXPECT_NE(bytesOf(curved), bytesOf(sector));
}

TEST(Sasb, ZeroFrequenciesTakeTheSequenceOutputsAndTheSmallestIdCounts) {
    auto fromSequence = settings(5.0, 30.0, false);
    auto explicitFreqs = fromSequence;
    explicitFreqs.shallowFreq = 5.0;
    explicitFreqs.deepFreq = 3.0;

    Sasb a;
    a.build(linearImage(1024), sequenceOutput(5.0, 3.0), {{"1", fromSequence}}, test::v1Linear());
    Sasb b;
    b.build(linearImage(1024), sequenceOutput(8.0, 7.0),
            {{"1", explicitFreqs}, {"2", settings(1.0, 10.0)}}, test::v1Linear());
    EXPECT_EQ(bytesOf(a), bytesOf(b));

    Sasb c;
    c.build(linearImage(1024), sequenceOutput(8.0, 7.0), {{"1", fromSequence}}, test::v1Linear());
    EXPECT_NE(bytesOf(a), bytesOf(c)) << "the phases follow the frequencies";
}

TEST(Sasb, AnEmptySectionFailsAndLeavesTheTable) {
    Sasb table;
    table.build(linearImage(500), sequenceOutput(), {{"1", settings(5.0)}}, test::v1Linear());
    const auto before = bytesOf(table);
    EXPECT_EQ(
        errorOf([&] { table.build(linearImage(500), sequenceOutput(), {}, test::v1Linear()); }),
        "Sasb references missing sasb node'");
    EXPECT_EQ(bytesOf(table), before);
}

TEST(Sasb, DegenerateInputsGiveSaturatedValuesNotACrash) {
    // No sampling rate, no sound speed, no lines: the arithmetic runs into infinities and
    // NaN, which end as 0 or saturate.
    ImageInfo noRate = linearImage(16);
    noRate.samplingRate = 0.0;
    ImageInfo noLines = linearImage(16);
    noLines.lines.clear();
    auto silent = settings(5.0);
    silent.vsound = 0.0;
    Sasb table;
    EXPECT_NO_THROW(
        table.build(noRate, sequenceOutput(), {{"1", settings(5.0)}}, test::v1Linear()));
    EXPECT_NO_THROW(
        table.build(linearImage(16), sequenceOutput(), {{"1", silent}}, test::v1Linear()));
    EXPECT_NO_THROW(
        table.build(noLines, sequenceOutput(), {{"1", settings(5.0)}}, test::v1Linear()));
    EXPECT_TRUE(recordIsZero(table, 16));
}

} // namespace
} // namespace qov::table
