// Stored captures exported as DICOM files the way the application does it: drawn by the
// offscreen renderer on the queue's worker, described for a viewer to measure on.

#include "gui/file/DicomWriter.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/RegionReadBack.h"
#include "gui/file/tests/gl/StoredCapture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>

#include <gtest/gtest.h>

#include <string>

namespace qov::file {
namespace {

using namespace testing;

std::string value(DcmItem& item, const DcmTagKey& tag, unsigned long position = 0) {
    OFString text;
    item.findAndGetOFString(tag, text, position);
    return text.c_str();
}

/// The smallest rectangle holding every pixel of the frame that is neither the letterbox's
/// black nor the header composition's colour, below the header band `top` rows high.
QRect drawnArea(DcmDataset& data, int frame, int width, int height, int top) {
    const Uint8* pixels = nullptr;
    unsigned long count = 0;
    EXPECT_TRUE(data.findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
    const auto frameBytes = static_cast<unsigned long>(width) * height * 3;
    if (!pixels || count < frameBytes * (frame + 1)) {
        return {};
    }
    QRect area;
    for (int y = top; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Uint8* p =
                pixels + frameBytes * frame + (static_cast<unsigned long>(y) * width + x) * 3;
            const bool background =
                (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 0 && p[1] == 4 && p[2] == 8);
            if (!background) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// A B capture of the sample application (which declares "ABDOMINAL"), exported at a size
// that letterboxes it and whose header band is not an eighth of a row: one region in
// centimetres over the picture drawn, whose pixel size is the view's depth over the
// picture's height, in the normal file and in the clean one.
TEST(StoredDicomExport, FilesDescribeThePictureDrawn) {
    constexpr int width = 640;
    constexpr int height = 508;
    struct Case {
        const char* name;
        bool still;
        bool withHeader;
        QRect picture; // where the square picture lies in the file's frames
    };
    // Without the header the picture is the full height, centred: (640 − 508) ÷ 2 = 66.
    // Under it the content is 7 × 508 ÷ 8 = 444 rows (444.5 cut) at the bottom, from row
    // 508 − 444 = 64, under a header band of 508 ÷ 8 = 63 rows; (640 − 444) ÷ 2 = 98.
    const Case cases[] = {
        {"a still", true, false, QRect(66, 0, 508, 508)},
        {"a still under the header", true, true, QRect(98, 64, 444, 444)},
        {"a cine", false, false, QRect(66, 0, 508, 508)},
        {"a cine under the header", false, true, QRect(98, 64, 444, 444)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const process::HeaderDemographics demographics =
            c.withHeader ? process::HeaderDemographics(process::HeaderDemographic(1))
                         : process::HeaderDemographics();
        const StoredCapture stored =
            storedBCapture(c.still ? 1 : 8, c.still, "sample", demographics);
        ASSERT_EQ(stored.images->size(), c.still ? 1u : 8u);
        const dicom::ExportInfo info{stored.series, stored.capture, 0, 0};

        TemporaryHome home;
        Recorder recorder;
        {
            ExportQueue queue(std::make_unique<DicomWriter>());
            queue.queueDicomExport(stored.images, info, process::OverlayChoices(), demographics,
                                   "gl", QSize(width, height), true, recorder.callback(),
                                   recorder.progress());
            const auto results = recorder.waitFor(1);
            ASSERT_FALSE(results[0]) << *results[0];
        }
        const QDir folder(QDir(ExportQueue::exportFolder()).absoluteFilePath("gl"));
        const QString id = stored.capture.id.toString();
        for (const QString& name : {id + ".dcm", id + "_clean.dcm"}) {
            SCOPED_TRACE(name.toStdString());
            const bool clean = name.contains("_clean");
            DcmFileFormat file;
            ASSERT_TRUE(file.loadFile(folder.absoluteFilePath(name).toStdString().c_str()).good());
            DcmDataset& data = *file.getDataset();

            EXPECT_EQ(value(data, DCM_ImageType, 0), clean ? "DERIVED" : "ORIGINAL");
            EXPECT_EQ(value(data, DCM_ImageType, 2), "ABDOMINAL");
            EXPECT_EQ(value(data, DCM_ImageType, 3), "0001"); // 2D imaging

            const std::vector<test::ReadRegion> regions = test::readRegions(data);
            ASSERT_EQ(regions.size(), 1u);
            const auto& [x0, y0, x1, y1, unitsX, unitsY, deltaX, deltaY, format, type, flags] =
                regions[0];
            const QRect described(QPoint(static_cast<int>(x0), static_cast<int>(y0)),
                                  QPoint(static_cast<int>(x1), static_cast<int>(y1)));
            EXPECT_EQ(described, c.picture);
            EXPECT_EQ(unitsX, 3); // cm
            EXPECT_EQ(unitsY, 3);
            const double pixelCm = storedDepth * 1e-4 / c.picture.height();
            EXPECT_NEAR(deltaX, pixelCm, 1e-12);
            EXPECT_NEAR(deltaY, pixelCm, 1e-12);
            EXPECT_EQ(format, 1);
            EXPECT_EQ(type, 1);
            EXPECT_EQ(flags, 1u);

            // What the renderer drew lies in the region, from its top row to its bottom one
            // (the pattern fills the view's depth).
            for (const int f : {0, static_cast<int>(stored.images->size()) - 1}) {
                const QRect drawn =
                    drawnArea(data, f, width, height, c.withHeader ? height / 8 : 0);
                ASSERT_FALSE(drawn.isEmpty()) << "frame " << f;
                EXPECT_TRUE(described.contains(drawn)) << "frame " << f;
                EXPECT_EQ(drawn.top(), described.top()) << "frame " << f;
                EXPECT_EQ(drawn.bottom(), described.bottom()) << "frame " << f;
            }
        }
    }
}

} // namespace
} // namespace qov::file
