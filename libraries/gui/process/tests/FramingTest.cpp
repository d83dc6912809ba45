/*
 * Checks the arithmetic that places a captured image in an output frame, then the metrics, axes,
 * map loading and export names that go with a capture. Expected values are worked numbers, so a
 * changed rounding rule shows up as a one-pixel difference. Bad input has to end in
 * std::runtime_error, and several cases compare the message text as well. The tests share no state
 * and can run in any order.
 */
#include "gui/process/offline/Framing.h"
#include "core/metaqt/NumberText.h"
#include "gui/process/offline/CaptureContext.h"
#include "gui/process/offline/ContextCallables.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::process {
namespace {

TEST(Framing, FitSize) {
    struct Case {
        QRect bounds;
        int width, height;
        QSize expected;
    };
    // Both sides come out even: 1080 x 1920 scaled by 720 / 1920 is 405 wide and becomes 406,
    // while the odd limit 801 yields 800. Smaller images are enlarged, and a zero width skips the
    // fit, leaving 641 x 481 trimmed to 640 x 480.
    const Case cases[] = {
        {QRect(0, 0, 1080, 1920), 1280, 720, QSize(406, 720)},
        {QRect(0, 0, 1000, 500), 801, 601, QSize(800, 400)},
        {QRect(0, 0, 640, 480), 1920, 1080, QSize(1440, 1080)},
        {QRect(0, 0, 641, 481), 0, 600, QSize(640, 480)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitSize(c.bounds, c.width, c.height), c.expected) << c.bounds.width();
    }
}

TEST(Framing, ScaleAndPad) {
    // Everything is halved, and the height of 100.5 is rounded up to 101.
    EXPECT_EQ(scaleRect(QRect(100, 50, 300, 201), QSize(500, 250), QRect(0, 0, 1000, 500)),
              QRect(50, 25, 150, 101));
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QImage bottom = padBottom(small, 101, 80);
    EXPECT_EQ(bottom.size(), QSize(101, 80));
    // The image sits at the bottom left: 80 - 50 leaves rows 0 to 29 as fill, and column 100 is
    // fill because the image ends at column 99.
    EXPECT_EQ(bottom.pixel(0, 29), qRgb(0, 4, 8));
    EXPECT_EQ(bottom.pixel(0, 30), qRgb(255, 255, 255));
    EXPECT_EQ(bottom.pixel(100, 79), qRgb(0, 4, 8));
    // A fourth argument of 0 turns the padding off; with 1 the offset is half the spare space,
    // (200 - 100) / 2 and (100 - 50) / 2.
    const QImage kept = padCentred(small, 200, 200, 0, Qt::black);
    EXPECT_EQ(kept.size(), small.size());
    const QImage boxed = padCentred(small, 200, 100, 1, Qt::black);
    EXPECT_EQ(boxed.pixel(49, 25), qRgb(0, 0, 0));
    EXPECT_EQ(boxed.pixel(50, 25), qRgb(255, 255, 255));
    EXPECT_EQ(centringOffset(QSize(100, 50), 200, 100, 1), QPoint(50, 25));
    EXPECT_EQ(centringOffset(QSize(100, 50), 200, 100, 0), QPoint(0, 0));
    // The header takes 1080 / 8 = 135 rows and the image the remaining 945, so both must change
    // together.
    EXPECT_EQ(imageHeight(true, 1080), 945);
    EXPECT_EQ(headerHeight(1080), 135);
    EXPECT_EQ(imageTop(10, 1080, true), 145);
    EXPECT_EQ(imageTop(10, 1080, false), 10);
}

TEST(CaptureContext, BMetricsAndAxes) {
    const MetricsBColor metrics{ViewPort{0.0, 40000.0, 0.0}};
    const cloud::BMetrics m = metrics(QSize(400, 400), StoredReplay{});
    // An extent of 40000 over 400 pixels is 100 per pixel, given here as 0.1, whereas the axis
    // offset below stays in view port units: minus half of 40000.
    EXPECT_DOUBLE_EQ(m.pixelSizeX, 0.1);
    EXPECT_DOUBLE_EQ(m.originColumn, 200.0);
    EXPECT_DOUBLE_EQ(m.originRow, 0.0);
    EXPECT_DOUBLE_EQ(m.pixelSizeY, 0.1);
    const measure::Axes axes = AxesBColor{ViewPort{0.0, 40000.0, 0.0}}(QSize(400, 400), {});
    EXPECT_DOUBLE_EQ(axes.x.offset, -20000.0);
    try {
        MetricsBColor{ViewPort{10.0, 10.0, 0.0}}(QSize(400, 400), {});
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to compute pixel size of B/Color view");
    }
    const AxesBColor noWidth{ViewPort{0.0, 1.0, 0.0}};
    EXPECT_THROW(noWidth(QSize(0, 400), {}), std::runtime_error);
}

TEST(CaptureContext, ConstructionErrors) {
    struct Case {
        int type;
        const char* message;
    };
    const Case cases[] = {{7, "Unknown context type: 7"},
                          {-1, "Unknown context type: -1"},
                          {2, "Scan conversion impossible for vibro context"}};
    for (const Case& c : cases) {
        exam::Context context;
        context.context = static_cast<ContextType>(c.type);
        try {
            CaptureContext(nullptr, nullptr, Probe{}, context);
            FAIL() << c.type;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    exam::Context spectrum;
    spectrum.context = ContextType::spectrum;
    // Construction succeeds for a spectrum context even without data; the errors appear when
    // metrics or axes are asked for.
    const CaptureContext s(nullptr, nullptr, Probe{}, spectrum);
    EXPECT_THROW(s.metrics(QSize(10, 10), {}), std::runtime_error);
    try {
        s.axes(QSize(10, 10), {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to create validated gate size");
    }
}

TEST(CaptureContext, MapLoaderAndLists) {
    auto maps = std::make_shared<MapBytes>();
    QImage png(1, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    {
        // The buffer writes straight into bytes, and the scope closes it before the array is
        // copied into the map.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
    }
    (*maps)["vel/6.png"] = bytes;
    const ColourMapLoader loader = mapLoader(maps);
    EXPECT_EQ(loader("vel/6.png").size(), QSize(1, 4));
    try {
        loader("x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to load map ID 'x'");
    }
    EXPECT_THROW(mapLoader(nullptr)("x"), std::runtime_error);

    MapNames names;
    ImageInfo info;
    info.map = MapSettings{};
    info.map->mapId = "a/b\\c.png";
    addMapName(names, info);
    // Adding the same map twice must leave one entry, and both kinds of slash become underscores
    // so that the ID works as a plain file name.
    addMapName(names, info);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].second == std::string("a_b_c.png"));
    const PictogramFiles files = pictogramFiles(std::vector<QString>{"liver", "heart", "liver"});
    // Duplicates are dropped in order of first appearance; sorting would put heart at index 0.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].fileName, QString("heart.svg"));
}

TEST(NumberText, SeventeenDigitsAndUnit) {
    // Seventeen significant digits let a double be read back exactly, which is why 0.1 shows its
    // trailing 1.
    EXPECT_EQ(sql::numberText(0.1, UnitType::mm), "0.10000000000000001 mm");
    EXPECT_EQ(sql::numberText(2.0), "2");
}

} // namespace
} // namespace qov::process
