#include "core/table/WallFilter.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>

namespace qov::table {
namespace {

using qov::test::errorOf;
using sequence::CfiWfAcInfo;

constexpr double pi = 3.141592653589793;

double gainDb(const IirCoefficients& c, double w) {
    std::complex<double> num = 0.0;
    std::complex<double> den = 0.0;
    for (std::size_t k = 0; k < c.b.size(); ++k) {
        num += c.b[k] * std::polar(1.0, -w * static_cast<double>(k));
        den += c.a[k] * std::polar(1.0, -w * static_cast<double>(k));
    }
    return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

std::int16_t cell(const WallFilter& table, int i, int j) {
    return table.entries()[static_cast<std::size_t>(16 * i + j)];
}

CfiWfAcInfo settings(int ensemble, int order, double wf, double prf, bool tissue = false) {
    CfiWfAcInfo info;
    info.ensemble = static_cast<std::uint8_t>(ensemble);
    info.order = static_cast<std::uint8_t>(order);
    info.wf = wf;
    info.prf = prf;
    info.tissue = tissue;
    return info;
}

TEST(DesignIir, SecondOrderButterworth) {
    // r = tan(pi × 100 / 1000) = 0.3249197; pole angle t = pi + pi / 4, cos t = sin t = -0.7071068;
    // d = 1 - 2 r cos t + r^2 = 1 + 0.4595058 + 0.1055728 = 1.5650786;
    // Re p = (1 - r^2) / d = 0.8944272 / 1.5650786 = 0.5714902, Im p = 2 r sin t / d = -0.2935953;
    // a1 = -2 Re p = -1.1429805, a2 = |p|^2 = 0.3266011 + 0.0861982 = 0.4127993 (~0.412802).
    // Low-pass zeros at -1: b ∝ (1, 2, 1), scaled by A(1) / B(1) = 0.2698201 / 4 = 0.0674553.
    const IirCoefficients low = designIir(2, 0, 0, 1000.0, 0.0, 100.0, 0.0);
    ASSERT_EQ(low.a.size(), 3u);
    EXPECT_NEAR(low.a[0], 1.0, 1e-12);
    EXPECT_NEAR(low.a[1], -1.142981, 1e-6);
    EXPECT_NEAR(low.a[2], 0.412802, 1e-6);
    EXPECT_NEAR(low.b[0], 0.0674553, 1e-7);
    EXPECT_NEAR(low.b[1], 0.1349105, 1e-7);
    EXPECT_NEAR(low.b[2], 0.0674553, 1e-7);
    EXPECT_NEAR(gainDb(low, pi / 10000.0), 0.0, 1e-9) << "peak 0 dB at the first frequency";

    // High-pass at f1 = 400: the same warped width fs / 2 - f1 = 100, poles mirrored (Re p
    // negated), zeros at +1: a = (1, +1.142981, 0.412802), b ∝ (1, -2, 1).
    const IirCoefficients high = designIir(2, 1, 0, 1000.0, 400.0, 0.0, 0.0);
    EXPECT_NEAR(high.a[1], 1.142981, 1e-6);
    EXPECT_NEAR(high.a[2], 0.412802, 1e-6);
    EXPECT_NEAR(high.b[0], 0.0674553, 1e-7);
    EXPECT_NEAR(high.b[1], -0.1349105, 1e-7);
    EXPECT_NEAR(gainDb(high, pi - pi / 10000.0), 0.0, 1e-9);
}

TEST(DesignIir, SecondOrderChebyshev) {
    // 1 dB ripple: eps = sqrt(10^0.1 - 1) = 0.508847; g = (1/eps + sqrt(1/eps^2 + 1))^(1/2) =
    // 4.170248^(1/2) = 2.042119; sh = 0.776216, ch = 1.265903; with r = 0.324920 and
    // t = 5 pi / 4: u = 1 + r sh 0.707107 = 1.178340, v = -r ch 0.707107 = -0.290841,
    // e = u^2 + v^2 = 1.473074; Re p = 2u / e - 1 = 0.599840, Im p = 2v / e = -0.394875:
    // a1 = -1.199680, a2 = 0.359808 + 0.155926 = 0.515734.
    const IirCoefficients c = designIir(2, 0, 1, 1000.0, 0.0, 100.0, 1.0);
    EXPECT_NEAR(c.a[1], -1.199680, 1e-5);
    EXPECT_NEAR(c.a[2], 0.515734, 1e-4);
}

TEST(DesignIir, OddOrdersAndBandPassKeepUnitPeakAndTheirZeros) {
    // Third order adds the real pole (1 - r) / (1 + r) of angle pi: the filter still peaks at
    // 0 dB and, as a low-pass, has its zeros at -1 (B(-1) = 0).
    const IirCoefficients third = designIir(3, 0, 0, 1000.0, 0.0, 100.0, 0.0);
    ASSERT_EQ(third.b.size(), 4u);
    EXPECT_NEAR(third.b[0] - third.b[1] + third.b[2] - third.b[3], 0.0, 1e-12);
    EXPECT_NEAR(gainDb(third, pi / 10000.0), 0.0, 1e-9);

    // Band-pass 100 .. 200 Hz of order 4: zeros at +1 and -1 (b sums to 0 with either sign),
    // the peak inside the band at 0 dB, and the ends far below it.
    const IirCoefficients band = designIir(4, 2, 0, 1000.0, 100.0, 200.0, 0.0);
    ASSERT_EQ(band.a.size(), 5u);
    double sum = 0.0;
    double alternating = 0.0;
    for (std::size_t k = 0; k < band.b.size(); ++k) {
        sum += band.b[k];
        alternating += (k % 2 ? -1.0 : 1.0) * band.b[k];
    }
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(alternating, 0.0, 1e-12);
    double peak = -1000.0;
    for (int j = 1; j < 250; ++j) {
        peak = std::max(peak, gainDb(band, j * pi / 250.0));
    }
    EXPECT_NEAR(peak, 0.0, 1e-9);
    EXPECT_NEAR(gainDb(band, 2.0 * pi * 150.0 / 1000.0), 0.0, 0.1);
    EXPECT_LT(gainDb(band, 2.0 * pi * 400.0 / 1000.0), -20.0);
}

TEST(WallFilterMatrix, FirstOrderDifferenceDropsTheStartUpSample) {
    // Order 1 high-pass at fs 1000, f1 250: r = tan(pi / 4) = 1, so the real pole is
    // (1 - r^2) / (1 + r)^2 = 0 and the filter is y[k] = (x[k] - x[k-1]) / 2 (peak gain 2 at
    // Nyquist, scaled by 1/2). State space: A = 0, B = 1, C = -0.5, D = 0.5. For N = 3,
    // Psi = (-0.5, 0, 0)^T, so P projects onto the first sample; G is 0.5 on the diagonal and
    // -0.5 below it; W = G - P^T G has a zero first row.
    const Eigen::MatrixXd w = wallFilterMatrix(1, 3, 1, 0, 1000.0, 250.0, 0.0, 0.0);
    ASSERT_EQ(w.rows(), 3);
    ASSERT_EQ(w.cols(), 3);
    const double expected[3][3] = {{0.0, 0.0, 0.0}, {-0.5, 0.5, 0.0}, {0.0, -0.5, 0.5}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(w(i, j), expected[i][j], 1e-6) << i << ", " << j;
        }
    }
}

TEST(WallFilter, BuildStoresTheSmallestIdInQ14) {
    WallFilter table;
    const auto indices =
        table.build({{"b", settings(4, 2, 50.0, 1000.0)}, {"a", settings(3, 1, 250.0, 1000.0)}});
    EXPECT_EQ(indices, (std::map<std::string, std::int32_t>{{"a", 0}}));
    EXPECT_EQ(table.index(), 0);
    EXPECT_EQ(table.settings().ensemble, 3);
    // The first-order difference above: ±0.5 × 16384 = ±8192 (the peak scaling sits a hair
    // above 1/2, so truncation keeps 8192), zeros elsewhere.
    EXPECT_EQ(cell(table, 0, 0), 0);
    EXPECT_EQ(cell(table, 1, 0), -8192);
    EXPECT_EQ(cell(table, 1, 1), 8192);
    EXPECT_EQ(cell(table, 2, 1), -8192);
    EXPECT_EQ(cell(table, 2, 2), 8192);
    EXPECT_EQ(cell(table, 0, 3), 0);
}

TEST(WallFilter, QFourteenTruncatesTowardZeroAndTouchesOnlyTheEnsembleBlock) {
    const CfiWfAcInfo wide = settings(12, 2, 100.0, 1000.0);
    const CfiWfAcInfo narrow = settings(8, 2, 60.0, 1000.0, true);
    WallFilter table;
    table.build({{"1", wide}});
    const auto first = table.entries();
    const Eigen::MatrixXd w = wallFilterMatrix(2, 12, 1, 0, 1000.0, 100.0, 0.0, 0.0);
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            ASSERT_EQ(cell(table, i, j), static_cast<std::int16_t>(std::trunc(w(i, j) * 16384.0)))
                << i << ", " << j;
        }
    }

    table.build({{"1", narrow}});
    const Eigen::MatrixXd low = wallFilterMatrix(2, 8, 0, 0, 1000.0, 0.0, 60.0, 0.0);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const auto k = static_cast<std::size_t>(16 * i + j);
            if (i < 8 && j < 8) {
                ASSERT_EQ(cell(table, i, j),
                          static_cast<std::int16_t>(std::trunc(low(i, j) * 16384.0)));
            } else {
                ASSERT_EQ(table.entries()[k], first[k])
                    << "outside the 8 × 8 block " << i << ", " << j;
            }
        }
    }

    table.build({});
    EXPECT_EQ(table.index(), -1);
    EXPECT_EQ(table.entries(), std::vector<std::int16_t>(256, 0));
}

TEST(WallFilter, SixteenFillsTheWholeMatrix) {
    WallFilter table;
    table.build({{"1", settings(16, 2, 100.0, 1000.0)}});
    EXPECT_NE(cell(table, 15, 15), 0);
    EXPECT_NE(cell(table, 15, 14), 0);
}

TEST(WallFilter, RebuildAndCutoff) {
    WallFilter table;
    EXPECT_FALSE(table.rebuild());
    EXPECT_FALSE(table.setCutoff(10.0)) << "nothing configured yet";

    table.build({{"1", settings(8, 2, 100.0, 1000.0)}});
    const auto built = table.entries();
    EXPECT_FALSE(table.setCutoff(-1.0));
    EXPECT_FALSE(table.setCutoff(500.5));
    EXPECT_FALSE(table.setCutoff(std::nan("")));
    EXPECT_EQ(table.entries(), built);

    ASSERT_TRUE(table.setCutoff(200.0));
    EXPECT_NE(table.entries(), built);
    EXPECT_EQ(table.settings().wf, 100.0) << "the stored cutoff stays";
    WallFilter reference;
    reference.build({{"1", settings(8, 2, 200.0, 1000.0)}});
    EXPECT_EQ(table.entries(), reference.entries());

    ASSERT_TRUE(table.rebuild());
    EXPECT_EQ(table.entries(), built);
}

TEST(WallFilter, Errors) {
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const Case cases[] = {
        {"ensemble 0",
         [] {
             WallFilter().build({{"1", settings(0, 2, 100.0, 1000.0)}});
         },
         "Matrix generated invalid size: 0 x 0 with a max size of 16"},
        {"ensemble 17",
         [] {
             WallFilter().build({{"1", settings(17, 2, 100.0, 1000.0)}});
         },
         "Matrix generated invalid size: 17 x 17 with a max size of 16"},
        {"filter type", [] { designIir(2, 3, 0, 1000.0, 0.0, 100.0, 0.0); },
         "Unknown IIR filter type: 3"},
        {"filter method", [] { designIir(2, 0, 2, 1000.0, 0.0, 100.0, 0.0); },
         "Unknown IIR filter method: 2"},
        {"type before method", [] { wallFilterMatrix(2, 4, -1, 7, 1000.0, 0.0, 100.0, 0.0); },
         "Unknown IIR filter type: -1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.run), c.message) << c.name;
    }
}

/// The first coefficient, in row-major order, outside what Q14 may hold (-2 .. 1).
struct Offender {
    int row = -1;
    int col = -1;
    double value = 0.0;
};

Offender firstOffender(const Eigen::MatrixXd& w) {
    for (int i = 0; i < w.rows(); ++i) {
        for (int j = 0; j < w.cols(); ++j) {
            if (w(i, j) > 1.0 || w(i, j) < -2.0) {
                return {i, j, w(i, j)};
            }
        }
    }
    return {};
}

TEST(WallFilter, CoefficientsOutsideQFourteenFailWhereTheyAre) {
    // High orders on short ensembles give coefficients beyond the field both ways; a value
    // below -2 would otherwise be stored as its wrapped low 16 bits.
    bool above = false;
    bool below = false;
    for (int order = 1; order <= 10 && !(above && below); ++order) {
        for (int ensemble : {4, 8, 16}) {
            for (double wf : {1.0, 10.0, 100.0, 400.0, 490.0}) {
                for (bool tissue : {false, true}) {
                    const Eigen::MatrixXd w =
                        wallFilterMatrix(order, ensemble, tissue ? 0 : 1, 0, 1000.0,
                                         tissue ? 0.0 : wf, tissue ? wf : 0.0, 0.0);
                    const Offender bad = firstOffender(w);
                    if (bad.row < 0 || (bad.value > 1.0 ? above : below)) {
                        continue;
                    }
                    (bad.value > 1.0 ? above : below) = true;
                    WallFilter table;
                    const std::string message = errorOf([&] {
                        table.build({{"1", settings(ensemble, order, wf, 1000.0, tissue)}});
                    });
                    const std::string where = "Matrix generated invalid value at (" +
                                              std::to_string(bad.row) + ", " +
                                              std::to_string(bad.col) + "): ";
                    EXPECT_EQ(message.substr(0, where.size()), where) << message;
                    // Cells before the offender were stored; the offender and after were not.
                    const int k = 16 * bad.row + bad.col;
                    const int before = bad.col > 0 ? k - 1 : 16 * (bad.row - 1) + ensemble - 1;
                    if (before >= 0) {
                        const int bi = before / 16;
                        const int bj = before % 16;
                        EXPECT_EQ(cell(table, bi, bj),
                                  static_cast<std::int16_t>(std::trunc(w(bi, bj) * 16384.0)));
                    }
                    EXPECT_EQ(cell(table, bad.row, bad.col), 0);
                }
            }
        }
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
}

} // namespace
} // namespace qov::table
