// The DICOM writer draws a clip's frames into the file one after another: the files keep the
// bytes they had when every frame was drawn into one buffer first.

#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::file {
namespace {

using namespace testing;

/// A picture that differs in every row, column and frame (the frame's index travels in the
/// image's bounds, as the stub's colour does).
QImage patterned(const process::CaptureImage& image, const QSize& size) {
    const int frame = image.bounds.x();
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb((x * 7 + frame) & 0xff, (y * 3 + frame * 5) & 0xff,
                           (x + y + frame * 11) & 0xff);
        }
    }
    return picture;
}

/// An exam whose every value is fixed and valid.
dicom::ExportInfo fixedInfo() {
    dicom::ExportInfo info;
    info.series.examId = QUuid("{4b1d6a52-3e0f-4c8e-9a57-0d2f61b3c9e4}");
    info.series.sessionId = QUuid("{9f3c2a10-7d4b-4e21-8c6a-5b0e1f2d3a47}");
    info.series.sessionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    info.series.application = "abdomen";
    info.series.fields.texts = {{"last name", "Doe"}, {"first name", "Jöhn"},
                                {"middle name", "Q"}, {"patient id", "P-17"},
                                {"gender", "male"},   {"accession number", "ACC-9"},
                                {"study id", "S42"},  {"referring physician", "Smith^Anna^B"}};
    info.series.fields.dates = {{"date of birth", QDate(1980, 1, 31)}};
    info.studyTime = QDateTime(QDate(2024, 3, 5), QTime(13, 58, 1));
    info.capture.id = QUuid("{0c7e5d9a-2b41-4f3a-b6d8-91e2a4c07f15}");
    info.capture.time = QDateTime(QDate(2024, 3, 5), QTime(14, 9, 30));
    info.seriesIndex = 1;
    info.captureIndex = 4;
    return info;
}

QByteArray sha256Of(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Recorded from files written before the frames were streamed. The meta header names the
// toolkit's release (3.6.7): another release records them again.
TEST(DicomStream, FilesKeepTheirBytes) {
    struct Case {
        const char* name;
        int frames;
        QSize size;
        bool withHeader;
        bool clean;
        const char* sha256;
    };
    const Case cases[] = {
        // 33 × 21 × 3 bytes: an odd length, padded at the end.
        {"a still", 1, QSize(33, 21), false, false,
         "e1be8d50c89299860870d87a2b0ecaabefbcc91ba8fba2314950b4bb803c0999"},
        {"a clip of odd length", 5, QSize(33, 21), true, false,
         "98c9146fd73cd1aa4b228e6cf805d4922100957475ffdcfdfb8deca297970561"},
        {"the clean file of a clip", 4, QSize(64, 48), false, true,
         "5cd6e9a7fd2dc48e85b5f3ecf20ef3359bcdf1b6d628ed61dfe08310433e6594"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        int drawn = 0;
        DicomWriter writer([&](const process::CaptureImage& image, const QSize& size,
                               const process::OverlayChoices&, bool) {
            ++drawn;
            return patterned(image, size);
        });
        const dicom::ExportInfo info = fixedInfo();
        std::vector<std::uint64_t> stamps;
        for (int i = 0; i < c.frames; ++i) {
            stamps.push_back(static_cast<std::uint64_t>(i) * 33333333);
        }
        std::vector<std::pair<long long, long long>> reports;
        writer.prepare(info, info.seriesIndex);
        const QString path = dir.filePath("x.dcm");
        writer.write(info.capture, info, info.captureIndex, *stubImages(info.capture.id, stamps),
                     c.size, path, process::OverlayChoices(),
                     c.withHeader ? process::HeaderDemographics(process::HeaderDemographic(1))
                                  : process::HeaderDemographics(),
                     c.clean,
                     [&](long long done, long long total) { reports.emplace_back(done, total); });
        EXPECT_EQ(sha256Of(path).toStdString(), c.sha256);
        // Each frame drawn once, one step for each.
        EXPECT_EQ(drawn, c.frames);
        std::vector<std::pair<long long, long long>> steps;
        for (int i = 1; i <= c.frames; ++i) {
            steps.emplace_back(i, c.frames);
        }
        EXPECT_EQ(reports, steps);
    }
}

} // namespace
} // namespace qov::file
