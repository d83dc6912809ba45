/*
 * Renders small synthetic captures through CaptureContext and CaptureImage and checks upload
 * counters, pixels, region descriptions and error texts. The fixture lays a 400 by 400 B viewport
 * above a 400 by 200 spectrum strip and fills one replay with frames for both. contexts() turns
 * that layout into a list, and capture() joins the list with the replay and three callbacks that
 * record what they are given. Tests that need another stream or viewport change the fixture before
 * they build a capture or context from it. Drawing runs inside test::onWorker, while the error
 * checks call directly.
 */
#include "core/testsupport/ErrorOf.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/process/offline/Offline.h"
#include "gui/process/tests/Fixtures.h"
#include "gui/process/tests/GlSupport.h"
#include "gui/render/tests/Fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <tuple>

namespace qov::process {
namespace {

using test::errorOf;

class CaptureTest : public ::testing::Test {
protected:
    // The default member initialisers below run before this body, so spectrumMap is already built
    // when the sweep is made from it.
    CaptureTest() {
        bContext.context = ContextType::bColor;
        bContext.viewport = {0, 0, 400, 400};
        bContext.view = exam::ViewSettings{Flip::none, {0.0, 50000.0, 0.0}, 0.0};
        spectrumContext.context = ContextType::spectrum;
        spectrumContext.viewport = {0, 400, 400, 200};
        spectrumContext.spectrum = exam::SpectrumLayout{
            {Quantity(0.385, UnitType::mPerS), Quantity(-0.385, UnitType::mPerS)},
            TimeFrame{0.0, 1.0},
            boost::none};
        const auto bMap = InfoMap::make({{1, test::bInfo(1300)}});
        replay.images = test::loadedSet({test::makeImage(
            bMap, 1, [](std::uint32_t line, std::uint32_t) { return std::uint8_t(line * 2); })});
        replay.sweep = test::loadedSet(test::spectralFrames(spectrumMap, 1, 8));
        // The frame spans the last sweep frame: 16 lines at 1 ms each are 16'000'000 ns.
        replay.frame = {replay.sweep->back().time(), replay.sweep->back().time() + 16'000'000};
    }

    // Builds a new list on each call, with the contexts sharing one Offline so that its counters
    // cover them together. With B, index 0 is the B picture and index 1 the strip; without it the
    // strip is index 0.
    CaptureContexts contexts(bool withB = true) {
        auto list = std::make_shared<std::vector<CaptureContext>>();
        if (withB) {
            list->emplace_back(offline, nullptr, test::linearProbe(), bContext);
        }
        list->emplace_back(offline, nullptr, test::linearProbe(), spectrumContext);
        return list;
    }

    // The callbacks write into this fixture through `this`, so the returned capture must not
    // outlive the test. The ids are fixture members, which lets two captures of the same input
    // compare equal.
    CaptureImage capture(CaptureContexts list, QRect bounds = QRect(0, 0, 400, 600)) {
        return CaptureImage(
            std::move(list), bounds, exam::Device{}, examId, captureId, 0, replay,
            [this](QImage&, unsigned long index, const StoredReplay&, const OverlayChoices&) {
                overlaid.push_back(index);
            },
            [this](QPainter&, const QSize& size, const OverlayChoices& choices) {
                overlaySize = size;
                overlayChoices = choices;
            },
            [this](QPainter&, const QSize& size) { headerSize = size; }, true);
    }

    std::shared_ptr<Offline> offline = std::make_shared<Offline>();
    std::shared_ptr<const InfoMap> spectrumMap = test::mapOf(test::pwInfo(64, 16));
    exam::Context bContext;
    exam::Context spectrumContext;
    StoredReplay replay;
    QUuid examId = QUuid::createUuid();
    QUuid captureId = QUuid::createUuid();
    std::vector<unsigned long> overlaid;
    QSize overlaySize;
    // Starts with a choice set, so a later comparison with the empty OverlayChoices proves that
    // the callback ran.
    OverlayChoices overlayChoices{OverlayChoice::scales};
    QSize headerSize;
};

TEST_F(CaptureTest, ContextsPrepareAndUploadOnlyOnChange) {
    test::onWorker([&] {
        CaptureContext b(offline, nullptr, test::linearProbe(), bContext);
        // An empty replay yields a null picture before any thread resources exist.
        EXPECT_TRUE(b.image(QSize(200, 200), StoredReplay{}).isNull());
        EXPECT_FALSE(offline->hasThreadResources());

        EXPECT_EQ(b.image(QSize(200, 200), replay).size(), QSize(200, 200));
        EXPECT_EQ(b.image(QSize(200, 200), replay).size(), QSize(200, 200));
        EXPECT_EQ(offline->prepares(), 1u);
        EXPECT_EQ(offline->imageUploads(), 2u);
        // The replay is unchanged here; the new size alone calls for a second prepare.
        b.image(QSize(100, 100), replay);
        EXPECT_EQ(offline->prepares(), 2u);

        CaptureContext s(offline, nullptr, test::linearProbe(), spectrumContext);
        EXPECT_EQ(s.image(QSize(200, 100), replay).size(), QSize(200, 100));
        // The same sweep drawn again adds no upload, so the count stays at 1.
        s.image(QSize(200, 100), replay);
        EXPECT_EQ(offline->spectrumUploads(), 1u);
        StoredReplay more = replay;
        more.sweep = test::loadedSet(test::spectralFrames(spectrumMap, 1, 9));
        s.image(QSize(200, 100), more);
        EXPECT_EQ(offline->spectrumUploads(), 2u);
        StoredReplay replaced = replay;
        // These are ids 2 to 9 after ids 1 to 9: the last id matches the previous draw, but the
        // start and the number of frames differ, so the strip must be uploaded again.
        replaced.sweep = test::loadedSet(test::spectralFrames(spectrumMap, 2, 8));
        s.image(QSize(200, 100), replaced);
        EXPECT_EQ(offline->spectrumUploads(), 3u);
    });
}

TEST_F(CaptureTest, SpectrumWindowKeepsTheFrameEndInTheMiddle) {
    // 40 frames of 16 lines at 1 ms per line; 64 lines in view at one pixel per line.
    const auto value = [](int id) { return static_cast<std::uint8_t>(id * 5); };
    // The unary plus turns the captureless lambda into the plain function pointer that
    // spectralFrames takes.
    const auto frames = test::spectralFrames(spectrumMap, 1, 40, +value);
    spectrumContext.viewport = {0, 0, 64, 32};
    StoredReplay middle;
    middle.sweep = test::loadedSet(frames);
    middle.frame = {frames[19].time(), frames[19].time() + 16'000'000}; // end of id 20
    test::onWorker([&] {
        CaptureContext s(offline, nullptr, test::linearProbe(), spectrumContext);
        const QImage picture = s.image(QSize(64, 32), middle);
        ASSERT_EQ(picture.size(), QSize(64, 32));
        // Line 320 (the cursor) sits at column 32: columns 0 to 15 show id 19, 32 to 47 id 21.
        EXPECT_EQ(qRed(picture.pixel(8, 16)), value(19));
        EXPECT_EQ(qRed(picture.pixel(40, 16)), value(21));
    });
}

TEST_F(CaptureTest, AStripRegionIsMModeTissueOrSpectralPwDoppler) {
    // (stream of the strip, spatial format, data type) as ultrasound regions code them.
    const std::tuple<ImageInfo, int, int> cases[] = {{test::pwInfo(64, 16), 3, 3},
                                                     {test::mInfo(64), 2, 1}};
    for (const auto& [info, format, data] : cases) {
        SCOPED_TRACE(static_cast<int>(info.type));
        // A C++17 lambda cannot capture structured bindings, so the pair is built here for the
        // lambda below to use.
        const std::pair<int, int> expected(format, data);
        replay.sweep = test::loadedSet(test::spectralFrames(test::mapOf(info), 1, 8));
        // The M stream has no line period of its own and falls back to 1 ms, so one 16-line frame
        // lasts 16'000'000 ns in both cases.
        replay.frame = {replay.sweep->back().time(), replay.sweep->back().time() + 16'000'000};
        const CaptureImage image = capture(contexts());
        test::onWorker([&] {
            const auto regions = image.regions(400, 600, 1, false);
            ASSERT_EQ(regions.size(), 2u);
            EXPECT_EQ(std::make_pair(regions[0].regionFormat, regions[0].regionData),
                      std::make_pair(1, 1));
            EXPECT_EQ(std::make_pair(regions[1].regionFormat, regions[1].regionData), expected);
        });
    }
}

TEST_F(CaptureTest, RendersLetterboxedUnderAHeader) {
    const CaptureImage image = capture(contexts());
    test::onWorker([&] {
        const QImage out = image.render(1920, 1080, 1, {}, true, Qt::darkGray);
        ASSERT_EQ(out.size(), QSize(1920, 1080));
        // The header takes an eighth of the height: 1080 ÷ 8 = 135 rows, which leaves 945 for the
        // content.
        EXPECT_EQ(headerSize, QSize(1920, 135));
        EXPECT_EQ(out.pixel(0, 0), qRgb(0, 4, 8));
        EXPECT_EQ(out.pixel(0, 134), qRgb(0, 4, 8));
        EXPECT_EQ(out.pixel(0, 600), qRgb(0, 0, 0)); // letterbox
        // The overlay callback runs once per context, in list order.
        EXPECT_EQ(overlaid, (std::vector<unsigned long>{0, 1}));
        EXPECT_EQ(overlayChoices, OverlayChoices());
        // A 400 × 600 picture fitted to 945 rows is 630 wide; the size handed to the overlay is
        // one row less than the content.
        EXPECT_EQ(overlaySize, QSize(630, 944));
        // The spectrum strip below the B picture shows the frames' grey (101 to 108) over
        // its first 128 lines; past them the background shows.
        const int left = (1920 - 630) / 2;
        EXPECT_NEAR(qGray(out.pixel(left + 100, 135 + 864 - 135)), 104, 4);
        EXPECT_EQ(out.pixel(left + 500, 135 + 864 - 135), QColor(Qt::darkGray).rgb());

        // Without a header the output shrinks to the picture's proportions, and the width is cut
        // down: 1000 × 400 ÷ 600 = 666.
        EXPECT_EQ(image.render(1000, 1000, 0, {}, false, Qt::black).size(), QSize(666, 1000));
        // A zero size means the size of the capture bounds.
        EXPECT_EQ(image.render(0, 0, 1, {}, false, Qt::black).size(), QSize(400, 600));
    });
}

TEST_F(CaptureTest, DescribesThePicture) {
    const CaptureImage image = capture(contexts());
    test::onWorker([&] {
        const auto regions = image.regions(400, 600, 1, false);
        ASSERT_EQ(regions.size(), 2u);
        EXPECT_EQ(regions[0].x0, 0);
        // Region corners are inclusive, so 400 rows end at 399.
        EXPECT_EQ(regions[0].y1, 399);
        EXPECT_EQ(regions[0].unitsX, 3);
        // The view depth of 50000 over 400 rows gives 125 µm per pixel, the same 0.125 mm that the
        // metrics below report.
        EXPECT_DOUBLE_EQ(regions[0].deltaX, 125.0 * 0.0001);
        EXPECT_EQ(regions[0].regionFormat, 1);
        EXPECT_EQ(regions[1].unitsX, 4);
        // One column stands for one line, so the step is the 1 ms line period and not the time
        // frame divided by the width.
        EXPECT_DOUBLE_EQ(regions[1].deltaX, 1.0 * 0.001);
        EXPECT_EQ(regions[1].unitsY, 7);
        // A PW strip is a spectral region of PW Doppler data, not M-mode tissue.
        EXPECT_EQ(regions[1].regionFormat, 3);
        EXPECT_EQ(regions[1].regionData, 3);
        const auto shifted = image.regions(400, 800, 1, true);
        // With a header, 800 rows split into 100 for the band and 700 for the content, so the
        // region is that of a 700-row picture moved down by 100.
        EXPECT_EQ(shifted[1].y0, image.regions(400, 700, 1, false)[1].y0 + 100);
        // 801 rows: the content, 7 × 801 ÷ 8 = 700 rows, sits at the bottom from row 101 (the
        // header band, 801 ÷ 8 = 100 rows, is a row shorter); the 400 × 600 picture is
        // letterboxed 50 rows down in it. The region lies where the picture is drawn.
        const int top = 801 - 700 + (700 - 600) / 2;
        EXPECT_EQ(image.regions(400, 801, 1, true)[0].y0, top);
        const QImage framed = image.render(400, 801, 1, {}, true, Qt::darkGray);
        EXPECT_EQ(framed.pixel(0, top - 1), qRgb(0, 0, 0));
        EXPECT_EQ(framed.pixel(0, top), QColor(Qt::darkGray).rgb());

        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(image.bMetricsJson(800, 400)))
                .object();
        EXPECT_EQ(json["pixel size"].toString(), QString("0.125 mm"));
        // The height sets the scale, so the wider picture keeps 0.125 mm per pixel and the origin
        // lies at half of 800.
        EXPECT_DOUBLE_EQ(json["origin x"].toDouble(), 400.0);
        EXPECT_DOUBLE_EQ(json["origin y"].toDouble(), 0.0);
        const QImage b = image.bImage(800, 400);
        EXPECT_EQ(b.size(), QSize(800, 400));
        // Outside the B picture bImage leaves the pixels transparent.
        EXPECT_EQ(qAlpha(b.pixel(10, 200)), 0);
    });
    EXPECT_EQ(image.imageTypeBits(), 0x1u | 0x8u);
    // The second capture has its own context list, so equality cannot rest on the list's address.
    EXPECT_EQ(image, capture(contexts()));
    CaptureImage later = capture(contexts());
    // One nanosecond at the frame's end is enough to make two captures differ.
    later.replay.frame.end += 1;
    EXPECT_NE(image, later);
}

TEST_F(CaptureTest, Errors) {
    const CaptureImage spectrumOnly = capture(contexts(false));
    EXPECT_EQ(errorOf([&] { spectrumOnly.bImage(100, 100); }), "Frame contains no B image");
    EXPECT_EQ(errorOf([&] { spectrumOnly.bMetricsJson(100, 100); }), "Frame contains no B image");
    // A default QRect is empty. The B context is present here, so the bounds are what each call
    // must complain about.
    const CaptureImage empty = capture(contexts(), QRect());
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { empty.render(100, 100, 1, {}, false, Qt::black); },
             [&] { empty.bImage(100, 100); }, [&] { empty.bMetricsJson(100, 100); },
             [&] { empty.regions(100, 100, 1, false); }}) {
        EXPECT_EQ(errorOf(call), "Capture bounds are empty");
    }
    // Type 2 is known but has no images in this replay, while 9 is no context type at all; the two
    // cases have separate messages.
    EXPECT_EQ(errorOf([&] { imagesFor(replay, 2); }),
              "Replay images not captured for vibro context");
    EXPECT_EQ(errorOf([&] { imagesFor(replay, 9); }), "Unknown context type: 9");
    EXPECT_EQ(errorOf([] {
                  physicalUnits({0.0, 1.0, UnitType::kg});
              }),
              "Cannot convert from kg to any known physical units");
}

} // namespace
} // namespace qov::process
