/*
 * Checks the layout and geometry helpers offered to QML: button height, number of card columns,
 * label position, and the matrices that flip or tilt an image. Most cases are tables of inputs
 * with worked results; others compare a helper with the shared function it has to agree with. The
 * matrix helper has two overloads, a flip number with the image size or two angles with the image
 * size, and the last test calls both by name through the meta-object.
 */
#include "gui/screenmodels/Utilities.h"
#include "gui/screenmodels/TiltMatrix.h"

#include "gui/measure/geometry/LabelPlacement.h"

#include <QMetaObject>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace qov::model {
namespace {

TEST(Utilities, ButtonHeightIsTheSharedFormula) {
    const Utilities utilities;
    // The results fit 12.5 times the density, held between a twelfth and a seventh of the shorter
    // side. For 1080 that is 90 to 154.29: density 10 gives 125, density 20 would give 250 and is
    // cut, density 2 would give 25 and is raised. Swapping width and height changes nothing.
    const struct {
        double width, height, density, expected;
    } cases[] = {
        {1080, 2160, 10, 125.0},
        {1080, 2160, 20, 1080.0 / 7.0},
        {1080, 2160, 2, 90.0},
        {2160, 1080, 10, 125.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(utilities.calculateButtonHeight(c.width, c.height, c.density), c.expected);
    }
    EXPECT_NEAR(utilities.calculateButtonHeight(1080, 2160, 20), 154.29, 0.005);
}

TEST(Utilities, CardColumnsStayWithinOneColumnPerButton) {
    const Utilities utilities;
    // The upper bound is the number of whole buttons across the width: 2560 / 125 = 20.48, so 20.
    // A button height of zero or less cannot be divided by and gives one column.
    const struct {
        double width, height, button;
        int expected;
    } cases[] = {
        {2560, 1600, 125, 3},
        {2560, 500, 125, 3},  // exactly four button heights: that term counts
                              // nothing
        {2560, 300, 125, 3},  // below four: the term is negative
        {2560, 501, 125, 20}, // just above four: bounded by one column per button
        {800, 2000, 125, 1},
        {2560, 1600, 0, 1},
        {2560, 1600, -5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " / " << c.button);
        EXPECT_EQ(utilities.calculateCardColumns(c.width, c.height, c.button), c.expected);
    }
}

TEST(Utilities, LabelPositionIsTheMeasurementRule) {
    const Utilities utilities;
    const QPointF start(100, 200);
    const QPointF avoid(50, 260);
    // Compared with the measurement function itself, so labels placed from QML cannot drift from
    // those of the measurements.
    EXPECT_EQ(utilities.calculateLabelPosition(start, avoid, 80, 20, 125),
              measure::calculateLabelPosition(start, avoid, 80, 20, 125));
}

TEST(Utilities, FlipsMirrorTheImage) {
    const Utilities utilities;
    const QPointF p(10, 20);
    // Flip 1 mirrors x (300 - 10 = 290), flip 2 mirrors y (200 - 20 = 180) and flip 3 does both.
    // Any other tested number leaves the image alone; 7 shows that the value is not read as a bit
    // mask, since its low bits would mean both flips.
    const struct {
        int flip;
        QPointF expected;
    } cases[] = {
        {0, {10, 20}},   {1, {290, 20}}, {2, {10, 180}},
        {3, {290, 180}}, {7, {10, 20}},  {-1, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip);
        EXPECT_EQ(utilities.calculateRotationMatrix(c.flip, 300.0, 200.0).map(p), c.expected);
    }
    EXPECT_TRUE(utilities.calculateRotationMatrix(7, 300.0, 200.0).isIdentity());
    EXPECT_EQ(utilities.calculateRotationMatrix(3, 300.0, 200.0).map(QPointF(0, 0)),
              QPointF(300, 200));
}

TEST(TiltMatrix, TurnsTheImageAboutItsCentreInPerspective) {
    EXPECT_TRUE(tiltMatrix(0, 0, 300, 200).isIdentity());
    const Utilities utilities;
    // Floating-point angles select the tilt overload, which has to give the same matrix as
    // tiltMatrix.
    EXPECT_EQ(utilities.calculateRotationMatrix(0.1, 0.2, 300.0, 200.0),
              tiltMatrix(0.1, 0.2, 300, 200));

    // A quarter turn about the vertical centre line collapses the image onto that line.
    const QMatrix4x4 edgeOn = tiltMatrix(0.5, 0, 300, 200);
    for (const QPointF corner : {QPointF(0, 0), QPointF(300, 0), QPointF(300, 200)}) {
        EXPECT_NEAR(edgeOn.map(corner).x(), 150.0, 1e-3);
    }
    // The centre never moves; a point on the vertical centre line keeps its x under a turn
    // about that line.
    const QMatrix4x4 tilted = tiltMatrix(0.25, 0.1, 300, 200);
    EXPECT_NEAR(tilted.map(QPointF(150, 100)).x(), 150.0, 1e-3);
    EXPECT_NEAR(tilted.map(QPointF(150, 100)).y(), 100.0, 1e-3);
    // Perspective from 1024 units: the side turned away (+45° about y) is drawn smaller.
    const QMatrix4x4 turned = tiltMatrix(0.25, 0, 300, 200);
    // At 45° the side edges lie 150 · sin 45° = 106.07 units in front of and behind the image
    // plane. Seen from 1024 units, their heights relate as 1130.07 to 917.93, about 1.231. Taking
    // the larger over the smaller keeps the check independent of which edge is which.
    const double nearHeight = turned.map(QPointF(0, 200)).y() - turned.map(QPointF(0, 0)).y();
    const double farHeight = turned.map(QPointF(300, 200)).y() - turned.map(QPointF(300, 0)).y();
    EXPECT_NE(nearHeight, farHeight);
    EXPECT_NEAR(std::max(nearHeight, farHeight) / std::min(nearHeight, farHeight),
                (1024.0 + 150.0 * std::sin(M_PI / 4)) / (1024.0 - 150.0 * std::sin(M_PI / 4)),
                1e-3);
}

TEST(Utilities, QmlReachesBothMatrixForms) {
    Utilities utilities;
    QMatrix4x4 result;
    // The argument types pick the overload: an int and two doubles mean a flip, four doubles a
    // tilt. The call returns false if no invokable method matches.
    ASSERT_TRUE(QMetaObject::invokeMethod(&utilities, "calculateRotationMatrix",
                                          Q_RETURN_ARG(QMatrix4x4, result), Q_ARG(int, 1),
                                          Q_ARG(double, 300.0), Q_ARG(double, 200.0)));
    EXPECT_EQ(result.map(QPointF(0, 0)), QPointF(300, 0));
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &utilities, "calculateRotationMatrix", Q_RETURN_ARG(QMatrix4x4, result), Q_ARG(double, 0.0),
        Q_ARG(double, 0.0), Q_ARG(double, 300.0), Q_ARG(double, 200.0)));
    EXPECT_TRUE(result.isIdentity());
}

} // namespace
} // namespace qov::model
