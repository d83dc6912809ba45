/*
 * Checks ScannerGeometry against values worked out by hand from small probe descriptions. Each
 * test builds a Probe with makeProbe, hands it to ScannerGeometry and compares positions, angles
 * and offsets, first for a flat array, then for a curved one, then for a curved one with an
 * adapter. The lineThrough test works as a round trip: it places a point on a known line and
 * expects that line back. The last test pins the two error messages.
 */
#include "core/probe/ScannerGeometry.h"
#include "core/probe/Probe.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qov::probe {
namespace {

Probe makeProbe(Type type, int elements, double pitch, double radius, double lens) {
    Probe p;
    p.geometry.type = type;
    p.geometry.elements = elements;
    p.geometry.pitch = pitch;
    p.geometry.radius = radius;
    p.geometry.lensthickness = lens;
    return p;
}

TEST(ScannerGeometry, LinearArrayIsFlatAndCentred) {
    const ScannerGeometry g(makeProbe(Type::linear, 128, 300.0, 0.0, 1.0));
    // Elements count from 0, so the middle of 128 lies between two of them: 127 / 2 = 63.5.
    EXPECT_DOUBLE_EQ(g.centreElement(), 63.5);
    EXPECT_DOUBLE_EQ(g.originOffset(), 1000.0);
    EXPECT_DOUBLE_EQ(g.sag(), 0.0);
    EXPECT_DOUBLE_EQ(g.elementAngle(0.0), 0.0);
    EXPECT_DOUBLE_EQ(g.elementPosition(0.0).first, -63.5 * 300.0);
    EXPECT_DOUBLE_EQ(g.elementPosition(127.0).first, 63.5 * 300.0);
    EXPECT_DOUBLE_EQ(g.elementPosition(127.0).second, 0.0);
    const ScannerGeometry flipped(makeProbe(Type::linear, 128, 300.0, 0.0, 1.0), true);
    EXPECT_DOUBLE_EQ(flipped.elementPosition(0.0).first, 63.5 * 300.0);
}

TEST(ScannerGeometry, CurvedArrayFollowsItsArc) {
    // 129 elements of 500 µm on a 40 mm radius span 1.6 rad.
    const ScannerGeometry g(makeProbe(Type::curved, 129, 500.0, 40.0, 1.0));
    EXPECT_DOUBLE_EQ(g.radius(), 40000.0);
    // 129 elements have 128 gaps: 128 * 500 / 40000 = 1.6, half of it on either side of element
    // 64.
    EXPECT_DOUBLE_EQ(g.span(), 1.6);
    EXPECT_DOUBLE_EQ(g.originOffset(), 41000.0);
    EXPECT_DOUBLE_EQ(g.elementAngle(64.0), 0.0);
    EXPECT_DOUBLE_EQ(g.elementAngle(128.0), 0.8);
    EXPECT_DOUBLE_EQ(g.elementAngle(0.0), -0.8);
    EXPECT_NEAR(g.elementPosition(128.0).first, 40000.0 * std::sin(0.8), 1e-9);
    EXPECT_NEAR(g.elementPosition(128.0).second, 40000.0 * std::cos(0.8), 1e-9);
    EXPECT_DOUBLE_EQ(g.elementPosition(64.0).second, 40000.0);
}

TEST(ScannerGeometry, LinearAdapterOnCurvedArrayGivesSag) {
    Probe p = makeProbe(Type::curved, 129, 500.0, 40.0, 1.0);
    p.adapter = Adapter{AdapterType::linear, 2.0, 48.0};
    const ScannerGeometry g(p);
    // 40000 radius + 1000 lens + 2000 adapter.
    EXPECT_DOUBLE_EQ(g.originOffset(), 43000.0);
    // Half the adapter's 48 mm is 24000 µm, so the arc drops by 40000 - 32000 = 8000 µm at its
    // edge.
    EXPECT_NEAR(g.sag(), 40000.0 - std::sqrt(40000.0 * 40000.0 - 24000.0 * 24000.0), 1e-6);
    p.adapter->type = AdapterType::phased;
    EXPECT_DOUBLE_EQ(ScannerGeometry(p).sag(), 0.0);
}

TEST(ScannerGeometry, LineThroughFindsTheLineAndTheSideOfTheSurface) {
    const ScannerGeometry curved(makeProbe(Type::curved, 129, 500.0, 40.0, 1.0));
    struct Case {
        const char* name;
        // Held by reference, so both geometries must outlive the table of cases.
        const ScannerGeometry& geometry;
        double element;
        double depth; ///< along the line; negative behind the element
    };
    const ScannerGeometry linear(makeProbe(Type::linear, 128, 300.0, 0.0, 1.0));
    for (const Case& c :
         {Case{"linear", linear, 30.25, 5000.0}, Case{"linear behind", linear, 100.0, -800.0},
          Case{"curved", curved, 90.5, 30000.0}, Case{"curved behind", curved, 10.0, -2000.0}}) {
        const ScannerGeometry& g = c.geometry;
        // Lines from element 0 steered -0.3 to element 127 steered 0.3 (linear in between).
        const double steer = -0.3 + 0.6 * c.element / 127.0;
        const auto e = g.elementPosition(c.element);
        const double direction = steer + g.elementAngle(c.element);
        // The point is reached by walking depth along the direction from the element; lineThrough
        // must undo that walk for either sign of depth.
        const LineThrough line =
            g.lineThrough(e.first + c.depth * std::sin(direction),
                          e.second + c.depth * std::cos(direction), 0.0, 127.0, -0.3, 0.3);
        EXPECT_NEAR(line.element, c.element, 1e-7) << c.name;
        EXPECT_NEAR(line.direction, direction, 1e-9) << c.name;
        EXPECT_NEAR(line.position.first, e.first, 1e-6) << c.name;
        EXPECT_NEAR(line.position.second, e.second, 1e-6) << c.name;
        EXPECT_EQ(line.above, c.depth < 0) << c.name;
    }
}

TEST(ScannerGeometry, Errors) {
    EXPECT_EQ(test::errorOf([] { ScannerGeometry(makeProbe(Type::curved, 64, 300.0, 0.0, 1.0)); }),
              "Invalid scanner radius: 0");
    // An unknown type passes construction and fails only when a position is asked for.
    const ScannerGeometry unknown(makeProbe(static_cast<Type>(7), 64, 300.0, 0.0, 1.0));
    EXPECT_EQ(test::errorOf([&] { unknown.elementPosition(1.0); }), "Unknown scanner type: 7");
}

} // namespace
} // namespace qov::probe
