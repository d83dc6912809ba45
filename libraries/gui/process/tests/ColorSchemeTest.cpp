/*
 * Checks the elevation tint and the colours that ColorScheme exposes as Qt properties, read by
 * name through the meta-object.
 */
#include "gui/process/overlay/ColorScheme.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(ColorSchemeTest, TintAlphaGrowsWithElevation) {
    const ColorScheme scheme;
    EXPECT_EQ(scheme.calcTint(0), QColor(255, 255, 255, 0));
    // The tolerance absorbs the rounding of QColor's integer alpha channel.
    EXPECT_NEAR(scheme.calcTint(1).alphaF(), 0.05244, 1e-4);
    EXPECT_NEAR(scheme.calcTint(24).alphaF(), 0.37053, 1e-4);
    // rgb() ignores alpha, so this compares the tint's base colour.
    EXPECT_EQ(scheme.calcTint(24).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(scheme.calcTint(80).alphaF(), 1.0);
    // Alpha is held within 0 and 1: elevation 80 is fully opaque and negative values stay
    // transparent.
    EXPECT_EQ(scheme.calcTint(-10).alphaF(), 0.0);
}

TEST(ColorSchemeTest, ThePropertiesReadTheOneTable) {
    const ColorScheme scheme;
    const QMetaObject& meta = ColorScheme::staticMetaObject;
    // The offset skips inherited properties, so index 0 to 21 counts the class's own in
    // declaration order.
    const int first = meta.propertyOffset();
    ASSERT_EQ(meta.propertyCount() - first, 22);
    EXPECT_STREQ(meta.property(first).name(), "darkestGrey");
    EXPECT_STREQ(meta.property(first + 21).name(), "darkOverlay");
    EXPECT_TRUE(meta.property(first).isConstant());
    EXPECT_EQ(scheme.property("highlightSecondary").value<QColor>(), QColor(0, 167, 127));
    EXPECT_EQ(scheme.property("darkOverlay").value<QColor>(), QColor(0, 0, 0, 187));
    EXPECT_EQ(scheme.property("needle").value<QColor>(), ColorScheme::needle());
}

} // namespace
} // namespace qov
