/*
 * Checks the marks drawn along a biopsy needle: aperture ticks, throw triangle, tip arrow,
 * extension line and guide lanes. Sizes in millimetres are turned into pixels with the pixel size
 * in micrometres and then laid off along the needle from its tip, p2. Marks that cannot be
 * computed come back empty, while an implausible tip length just logs a warning. The later tests
 * start from a probe and image description instead, and convert through the scan geometry.
 */
#include "gui/process/needle/NeedleMarks.h"

#include "core/log/Hub.h"
#include "core/probe/Probe.h"
#include "core/scanconvert/ScanGeometry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace qov::process {
namespace {

// A vertical needle 100 px long, pixels of 100 µm: 1 mm is 10 px.
const QLineF needle(100, 0, 100, 100);

// Sizes are in millimetres. An empty throw distance means that the needle has none, which moves
// the aperture to the other side of the tip.
NeedleSize sized(double tip, boost::optional<double> throwDistance, double aperture = 0.0) {
    NeedleSize size;
    size.tip = tip;
    size.aperture = aperture;
    size.length = 50;
    size.throwDistance = throwDistance;
    return size;
}

void expectNear(const QPointF& got, const QPointF& expected) {
    EXPECT_NEAR(got.x(), expected.x(), 1e-9) << got.y();
    EXPECT_NEAR(got.y(), expected.y(), 1e-9) << got.x();
}

TEST(NeedleMarks, ThrowPlacesApertureAndApexPastTheTip) {
    const auto size = sized(2, 20.0, 5);
    const auto aperture = calcNeedleApertureEnd(size, needle, 100, 10);
    ASSERT_TRUE(aperture);
    // 180 px past p2, 10 px wide, centred on the needle.
    expectNear(aperture->center(), QPointF(100, 280));
    EXPECT_NEAR(aperture->length(), 10, 1e-9);
    EXPECT_NEAR(aperture->dy(), 0, 1e-9);

    const auto start = calcNeedleApertureStart(size, needle, 100, 10);
    ASSERT_TRUE(start);
    // The start lies one aperture length before the end: 5 mm is 50 px, so 280 - 50 = 230.
    expectNear(start->center(), QPointF(100, 230));

    const auto triangle = calcNeedleThrowEnd(size, needle, 100, 10);
    ASSERT_TRUE(triangle);
    ASSERT_EQ(triangle->size(), 4u);
    // The apex marks the full throw, 200 px past the tip. It is stored twice, so points 0 and 1
    // form one side of the triangle and points 2 and 3 the other.
    expectNear((*triangle)[1], QPointF(100, 300));
    expectNear((*triangle)[2], QPointF(100, 300));
    expectNear(((*triangle)[0] + (*triangle)[3]) / 2, QPointF(100, 280));
    EXPECT_NEAR(QLineF((*triangle)[0], (*triangle)[3]).length(), 10, 1e-9);
}

TEST(NeedleMarks, WithoutThrowTheApertureLiesBeforeTheTip) {
    const auto size = sized(2, boost::none, 5);
    const auto aperture = calcNeedleApertureEnd(size, needle, 100, 10);
    ASSERT_TRUE(aperture);
    // Without a throw the tip length is measured back from p2: 100 - 20 = 80.
    expectNear(aperture->center(), QPointF(100, 80));
    EXPECT_FALSE(calcNeedleThrowEnd(size, needle, 100, 10));
}

TEST(NeedleMarks, NothingWithoutTipOrSize) {
    // A missing size and a tip of zero are treated alike, even when throw and aperture are set.
    for (const boost::optional<NeedleSize>& size :
         {boost::optional<NeedleSize>(), boost::optional<NeedleSize>(sized(0, 20.0, 5))}) {
        EXPECT_FALSE(calcNeedleApertureEnd(size, needle, 100, 10));
        EXPECT_FALSE(calcNeedleApertureStart(size, needle, 100, 10));
        EXPECT_FALSE(calcNeedleThrowEnd(size, needle, 100, 10));
    }
    // No aperture: no start tick, although the end tick exists.
    EXPECT_FALSE(calcNeedleApertureStart(sized(2, 20.0, 0), needle, 100, 10));
}

TEST(NeedleMarks, TipLongerThanThrowWarnsAndKeepsTheMarks) {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> warnings;
    // The connection is declared after the mutex and the list it writes to, so it is destroyed
    // before them and the callback cannot outlive its targets.
    const auto connection =
        log::connect(log::Level::warn,
                     [&](const log::Info& info, const std::shared_ptr<const std::string>& text) {
                         const std::lock_guard<std::mutex> lock(mutex);
                         warnings.emplace_back(info.function, *text);
                     });
    const auto size = sized(25, 20.0);
    EXPECT_TRUE(calcNeedleApertureEnd(size, needle, 100, 10));
    EXPECT_TRUE(calcNeedleThrowEnd(size, needle, 100, 10));
    // Taken after the calls have returned, because the callback locks the same mutex.
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(warnings.size(), 2u);
    // The warning carries the name of the function that raised it, so renaming either one changes
    // what is logged.
    EXPECT_EQ(warnings[0].first, "calcNeedleApertureEnd");
    EXPECT_EQ(warnings[1].first, "calcNeedleThrowEnd");
    EXPECT_EQ(warnings[0].second,
              "The needle tip length 25 mm is greater or equal to the throw distance 20 mm");
}

TEST(NeedleMarks, ArrowTicksAndExtension) {
    const auto arrow = calcNeedleTipArrow(needle, 8);
    ASSERT_EQ(arrow.size(), 4u);
    expectNear(arrow[1], needle.p2());
    // The arrow's base lies 8 px behind the tip, at y = 92.
    expectNear((arrow[0] + arrow[3]) / 2, QPointF(100, 92));

    const QLineF start = startTick(needle, 2);
    expectNear(start.center(), needle.p1());
    EXPECT_NEAR(start.length(), 12, 1e-9);
    expectNear(endTick(needle, 2).center(), needle.p2());

    const QLineF slanted(0, 0, 10, 20);
    const QLineF extended = extendToBottom(slanted, 100);
    expectNear(extended.p1(), QPointF(10, 20));
    // The extension begins at the needle's end and keeps its slope: 80 px further down at half a
    // pixel per row moves x from 10 to 50.
    expectNear(extended.p2(), QPointF(50, 100));
}

TEST(NeedleMarks, ClearOfEdge) {
    // The needle's line meets the horizontal edge at y = 200: 100 px past its tip.
    const QLineF edge(0, 200, 300, 200);
    // The distance of 100 px is 10 mm and has to exceed the limit, so a limit of exactly 10
    // already fails.
    EXPECT_TRUE(isNeedleClearOfEdge(needle, edge, 100, 9.9));
    EXPECT_FALSE(isNeedleClearOfEdge(needle, edge, 100, 10));
    // A needle without length, an empty edge and a zero pixel size give no usable distance, and
    // all three count as not clear.
    EXPECT_FALSE(isNeedleClearOfEdge(QLineF(5, 5, 5, 5), edge, 100, 1));
    EXPECT_FALSE(isNeedleClearOfEdge(needle, QLineF(), 100, 1));
    EXPECT_FALSE(isNeedleClearOfEdge(needle, edge, 0, 1));
}

TEST(NeedleMarks, NullLinesKeepTheirLength) {
    EXPECT_TRUE(detail::isNullLine(QLineF(1, 1, 1, 1)));
    EXPECT_FALSE(detail::isNullLine(QLineF(1, 1, 1, 1.001)));
    // A line without length has no direction to stretch along, so it is returned as it was.
    EXPECT_EQ(detail::withLength(QLineF(3, 3, 3, 3), 10), QLineF(3, 3, 3, 3));
}

Probe linearProbe() {
    Probe p;
    p.geometry.type = probe::Type::linear;
    p.geometry.elements = 129;
    p.geometry.pitch = 300.0;
    p.geometry.lensthickness = 1.0;
    return p;
}

ImageInfo bInfo() {
    ImageInfo info;
    info.size = {512, 129, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 40.0;
    info.delaySamples = 10.0;
    info.vsound = 1540.0;
    // Two entries describe the whole fan: the first and last lines, at elements 0 and 128 of the
    // 129.
    info.lines = {{0.0, 0.0, 0.0}, {128.0, 128.0, 0.0}};
    return info;
}

TEST(NeedleMarks, BiopsyLanes) {
    const probe::ScannerGeometry geometry(linearProbe());
    ImageInfo info = bInfo();
    EXPECT_TRUE(calcBiopsyLanes(geometry, info, QPointF(), 100).empty());
    info.biopsy = BiopsyGeometry{1.0, 0.0, 4.0, 0.0};
    EXPECT_TRUE(calcBiopsyLanes(geometry, info, QPointF(), 0).empty());

    // Taken from the scan geometry instead of a fixed number, so the expected lane length follows
    // the image description.
    const double depth = scanconvert::imagingDepth(geometry, info);
    const auto lanes = calcBiopsyLanes(geometry, info, QPointF(-1000, 0), 100);
    ASSERT_EQ(lanes.size(), 3u);
    // Angle 0: two vertical lanes 2h = 40 px apart, each depth / a long, and a flat cap.
    expectNear(lanes[0].p1(), QPointF(40, 0));
    expectNear(lanes[0].p2(), QPointF(40, depth / 100));
    expectNear(lanes[1].p1(), QPointF(0, 0));
    expectNear(lanes[1].p2(), QPointF(0, depth / 100));
    expectNear(lanes[2].p1(), lanes[0].p1());
    expectNear(lanes[2].p2(), lanes[1].p1());
}

TEST(NeedleMarks, NeedleLineShallowerEndFirst) {
    const probe::ScannerGeometry geometry(linearProbe());
    const ImageInfo info = bInfo();
    FrameTag tag;
    // A frame without a needle gives four zeros, not an empty value, so callers have to recognise
    // that case themselves.
    EXPECT_EQ(calcNeedleLine(geometry, info, tag), (std::array<double, 4>{0, 0, 0, 0}));
    tag.needle = NeedlePos{{10, 300}, {40, 100}};
    const auto line = calcNeedleLine(geometry, info, tag);
    const QPointF deep = scanconvert::prescanToPhysical(geometry, info, 10, 300);
    const QPointF shallow = scanconvert::prescanToPhysical(geometry, info, 40, 100);
    // The tag lists the deeper point first, sample 300 before sample 100, and the result swaps
    // them. Exact equality holds because both sides use the same conversion.
    EXPECT_EQ(line, (std::array<double, 4>{shallow.x(), shallow.y(), deep.x(), deep.y()}));
}

} // namespace
} // namespace qov::process
