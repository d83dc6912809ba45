// A clip's DICOM file of 800 x 800 RGB frames written by the DICOM writer, with a stub
// drawing that hands over prepared pictures, beside a plain fwrite of the same pixel bytes
// to one file. The writer draws each frame into the file as the toolkit writes it; it should
// stay within 3 times the plain write.

#include "gui/file/DicomWriter.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <vector>

namespace {

using qov::process::CaptureImage;

constexpr int side = 800;

/// Pictures of a gradient that moves from frame to frame, in the file's pixel format.
const std::vector<QImage>& pictures() {
    static const std::vector<QImage> made = [] {
        std::vector<QImage> list;
        for (int i = 0; i < 4; ++i) {
            QImage image(side, side, QImage::Format_RGB888);
            for (int y = 0; y < side; ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < side; ++x) {
                    line[3 * x] = static_cast<uchar>(x + i * 9);
                    line[3 * x + 1] = static_cast<uchar>(y + x / 3);
                    line[3 * x + 2] = static_cast<uchar>(y * 2 + i * 17);
                }
            }
            list.push_back(image);
        }
        return list;
    }();
    return made;
}

/// `frames` images stamped 30 per second; the picture's index travels in the bounds.
std::vector<CaptureImage> clip(int frames) {
    std::vector<CaptureImage> images;
    const QUuid id = QUuid::createUuid();
    for (int i = 0; i < frames; ++i) {
        images.emplace_back(nullptr, QRect(i % 4, 0, 1, 1), qov::exam::Device{}, QUuid(), id,
                            static_cast<std::uint64_t>(i) * 33333333, qov::StoredReplay{},
                            qov::process::ContextOverlay{}, qov::process::CaptureOverlay{},
                            qov::process::HeaderPainter{}, false);
    }
    return images;
}

const QTemporaryDir& folder() {
    static const QTemporaryDir dir;
    return dir;
}

void dicomClip(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    const std::vector<CaptureImage> images = clip(frames);
    qov::file::DicomWriter writer(
        [](const CaptureImage& image, const QSize&, const qov::process::OverlayChoices&, bool) {
            return pictures()[static_cast<std::size_t>(image.bounds.x())];
        });
    qov::dicom::ExportInfo info;
    info.capture.id = images.front().captureId;
    writer.prepare(info, 0);
    const QString path = folder().filePath("clip.dcm");
    for (auto _ : state) {
        try {
            writer.write(info.capture, info, 0, images, QSize(side, side), path,
                         qov::process::OverlayChoices(), qov::process::HeaderDemographics(), false,
                         [](long long, long long) {});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * frames * side * side * 3);
}
BENCHMARK(dicomClip)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void plainWriteBaseline(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    const std::string path = folder().filePath("clip.bin").toStdString();
    const auto frameBytes = static_cast<std::size_t>(side) * side * 3;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        bool ok = file != nullptr;
        for (int i = 0; ok && i < frames; ++i) {
            const QImage& picture = pictures()[static_cast<std::size_t>(i % 4)];
            ok = std::fwrite(picture.constBits(), 1, frameBytes, file) == frameBytes;
        }
        if (file != nullptr && std::fclose(file) != 0) {
            ok = false;
        }
        if (!ok) {
            state.SkipWithError("writing the frames failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * frames * side * side * 3);
}
BENCHMARK(plainWriteBaseline)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
