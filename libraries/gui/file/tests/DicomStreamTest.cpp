// The DICOM writer draws a clip's frames into the file one after another: the files keep the
// bytes they had when every frame was drawn into one buffer first.

#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"

#include "core/testsupport/Required.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOV_SANITIZED 1
#endif
#endif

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

// A picture that cannot be drawn part way through a clip, after earlier frames reached the
// file: the writer throws what the drawing said, and the earlier file stays whole with
// nothing left beside it.
TEST(DicomStream, APictureThatFailsPartWayLeavesTheEarlierFile) {
    const QSize size(200, 200); // 120000 bytes a frame: the first frames are written
    struct Case {
        const char* name;
        std::function<QImage()> third;
        std::string message;
    };
    const Case cases[] = {
        {"the drawing throws", []() -> QImage { throw std::runtime_error("no GL context"); },
         "no GL context"},
        {"drawn at another size", [] { return QImage(100, 200, QImage::Format_RGB32); },
         "The image was not drawn at the export size"},
        {"drawn as nothing", [] { return QImage(); }, "The image was not drawn at the export size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        bool fail = false;
        DicomWriter writer([&](const process::CaptureImage& image, const QSize& drawn,
                               const process::OverlayChoices&, bool) {
            return fail && image.bounds.x() == 2 ? c.third() : patterned(image, drawn);
        });
        const dicom::ExportInfo info = fixedInfo();
        const auto images =
            stubImages(info.capture.id, {0, 40000000, 80000000, 120000000}, {0, 1, 2, 3});
        writer.prepare(info, info.seriesIndex);
        const QString path = dir.filePath("x.dcm");
        std::vector<long long> steps;
        const auto write = [&] {
            steps.clear();
            writer.write(info.capture, info, 0, *images, size, path, process::OverlayChoices(),
                         process::HeaderDemographics(), false,
                         [&](long long done, long long) { steps.push_back(done); });
        };
        write();
        const QByteArray before = sha256Of(path);

        fail = true;
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(steps, (std::vector<long long>{1, 2}));
        EXPECT_EQ(sha256Of(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.dcm"});
    }
}

/// Sets the process's peak resident memory to what it holds now.
bool resetPeakMemory() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return refs.good();
}

/// The process's peak resident memory since the last reset, in bytes; 0 when unknown.
long long peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// An export or a send of a long clip holds a few frames at a time, as a still does; a clip
// held whole is 1.92 MB a frame at the export size.
TEST(DicomStream, ALongClipTakesTheMemoryOfAStill) {
#if defined(QOV_SANITIZED)
    // AddressSanitizer keeps freed frames in quarantine, ThreadSanitizer checks every byte
    // copied (the clip takes most of a minute there): the normal build measures.
    GTEST_SKIP() << "The peak memory is measured without sanitizers";
#endif
    if (!resetPeakMemory() || peakMemory() == 0) {
        QOV_SKIP_UNLESS_REQUIRED("The peak memory cannot be reset or read");
    }
    const QSize exportSize(800, 800);
    QTemporaryDir dir;
    StubRender render;
    DicomWriter writer(render.function());
    const dicom::ExportInfo info = fixedInfo();
    writer.prepare(info, info.seriesIndex);
    const auto peakOf = [&](int frames) {
        std::vector<std::uint64_t> stamps;
        for (int i = 0; i < frames; ++i) {
            stamps.push_back(static_cast<std::uint64_t>(i) * 40000000);
        }
        const auto images = stubImages(info.capture.id, stamps);
        EXPECT_TRUE(resetPeakMemory());
        writer.write(info.capture, info, 0, *images, exportSize, dir.filePath("x.dcm"),
                     process::OverlayChoices(), process::HeaderDemographics(), false,
                     [](long long, long long) {});
        return peakMemory();
    };
    peakOf(1); // the toolkit's dictionary and the first pictures' buffers
    const long long still = peakOf(1);
    const long long clip = peakOf(300);
    EXPECT_GT(QFileInfo(dir.filePath("x.dcm")).size(), 300ll * 800 * 800 * 3);
    EXPECT_LT(clip - still, 64ll << 20) << "still " << still << " bytes, clip " << clip;
}

} // namespace
} // namespace qov::file
