#include "core/table/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace qov::table {
namespace {

TEST(Windows, ValuesAtKnownPositions) {
    struct Case {
        WindowType type;
        int centred;
        double n;
        double length;
        double expected;
    };
    const Case cases[] = {
        // Zero-based hamming of 5: theta = 2 pi n / 4.
        {WindowType::hamming, 0, 0, 5, 0.08},
        {WindowType::hamming, 0, 1, 5, 0.54},
        {WindowType::hamming, 0, 2, 5, 1.0},
        {WindowType::hamming, 0, 3, 5, 0.54},
        {WindowType::hamming, 0, 4, 5, 0.08},
        // Centred: peak at n = 0, theta = pi at n = L / 2.
        {WindowType::hanning, 1, 0, 7, 1.0},
        {WindowType::hanning, 1, 3.5, 7, 0.0},
        {WindowType::hamming, 3, 2.5, 5, 0.08}, // only the lowest bit of "centred" counts
        // Zero-based centre of the unnormalised flat top: 1 + 1.93 + 1.29 + 0.388 + 0.322.
        {WindowType::flatTop, 0, 4, 9, 4.93},
        // Ends of the zero-based four-term windows: a0 - a1 + a2 - a3.
        {WindowType::blackman, 0, 0, 9, 0.0},
        {WindowType::blackmanHarris, 0, 0, 9, 0.35875 - 0.48829 + 0.14128 - 0.01168},
        {WindowType::blackmanNuttal, 0, 0, 9, 0.3635819 - 0.4891775 + 0.1365995 - 0.0106411},
        {WindowType::nuttal, 0, 0, 9, 0.355768 - 0.487396 + 0.144232 - 0.012604},
        // sinc over x = 2n / (L - 1) - 1: 1 at the centre, 0 at the ends, 2 / pi at x = 1/2.
        {WindowType::sine, 0, 4, 9, 1.0},
        {WindowType::sine, 1, 0, 9, 0.0},
        {WindowType::sine, 0, 6, 9, 0.6366197723675814},
        {WindowType::rectangle, 0, 3, 9, 1.0},
        {static_cast<WindowType>(42), 0, 3, 9, 1.0},
        // No length: 1 for every kind.
        {WindowType::blackman, 0, 3, 0, 1.0},
        {WindowType::hanning, 1, 3, -2, 1.0},
        // A zero-based window of one sample would divide by zero.
        {WindowType::hamming, 0, 0, 1, 1.0},
        {WindowType::sine, 0, 0, 1, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(windowValue(c.type, c.centred, c.n, c.length), c.expected, 1e-12)
            << static_cast<int>(c.type) << " centred " << c.centred << " n " << c.n << " L "
            << c.length;
    }
}

TEST(Windows, MakeWindowReplacesTheVectorInBothPrecisions) {
    std::vector<double> values{9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0};
    makeWindow(values, 5, WindowType::hamming, 0);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_NEAR(values[0], 0.08, 1e-12);
    EXPECT_NEAR(values[2], 1.0, 1e-12);

    std::vector<float> floats{1.0f};
    makeWindow(floats, 5, WindowType::hamming, 0);
    ASSERT_EQ(floats.size(), 5u);
    EXPECT_FLOAT_EQ(floats[1], 0.54f);

    makeWindow(values, 0, WindowType::hamming, 0);
    EXPECT_TRUE(values.empty());
}

TEST(Windows, NormalizeToUnitSum) {
    std::vector<double> values{1.0, 1.0, 2.0};
    normalizeToUnitSum(values);
    EXPECT_EQ(values, (std::vector<double>{0.25, 0.25, 0.5}));

    std::vector<float> floats{1.0f, 3.0f};
    normalizeToUnitSum(floats);
    EXPECT_EQ(floats, (std::vector<float>{0.25f, 0.75f}));

    std::vector<double> empty;
    normalizeToUnitSum(empty);
    EXPECT_TRUE(empty.empty());

    // A zero sum has no unit-sum scaling: the values stay rather than turning into NaN.
    std::vector<double> zeros{0.0, 0.0};
    normalizeToUnitSum(zeros);
    EXPECT_EQ(zeros, (std::vector<double>{0.0, 0.0}));
}

} // namespace
} // namespace qov::table
