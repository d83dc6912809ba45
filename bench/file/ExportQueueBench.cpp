// A cine of 800 x 800 pictures exported through the export queue as the application does it,
// with the drawing stubbed (a copy of a prepared picture): each picture encoded once as JPEG
// (quality 100) however many frames show it, appended to an AVI file. The baseline encodes
// the same pictures the same way and writes them to one file with fwrite. The queue should
// stay within 1.1 times the baseline; the counters show encodings and frames per cine.

#include "gui/file/ExportQueue.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace {

using qov::process::CaptureImage;

constexpr int side = 800;

/// Pictures of gradient and noise, stamped 30 per second with two late ones, so that the
/// frames before them repeat the picture they follow.
struct Cine {
    Cine() {
        std::mt19937 random(11);
        auto images = std::make_shared<std::vector<CaptureImage>>();
        const QUuid id = QUuid::createUuid();
        for (int i = 0; i < 12; ++i) {
            QImage image(side, side, QImage::Format_RGB32);
            for (int y = 0; y < side; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < side; ++x) {
                    const int noise = static_cast<int>(random() % 24);
                    line[x] = qRgb((x + i * 9) % 232 + noise, (y + x / 3) % 232 + noise,
                                   (y * 2 + i * 17) % 232 + noise);
                }
            }
            pictures.push_back(image);
            const std::uint64_t stamp =
                i < 10 ? static_cast<std::uint64_t>(i) * 33333333
                       : 400000000 + static_cast<std::uint64_t>(i - 10) * 33333333;
            // The picture's index travels in the bounds, where the stub finds it.
            images->emplace_back(nullptr, QRect(i, 0, 1, 1), qov::exam::Device{}, QUuid(), id,
                                 stamp, qov::StoredReplay{}, qov::process::ContextOverlay{},
                                 qov::process::CaptureOverlay{}, qov::process::HeaderPainter{},
                                 false);
        }
        captureImages = images;
    }
    std::vector<QImage> pictures;
    qov::file::CaptureImagesPtr captureImages;
};

const Cine& cine() {
    static const Cine c;
    return c;
}

/// Also the home folder while the benchmark runs, so that the queue's export folder is made
/// there rather than among the user's pictures.
const QTemporaryDir& folder() {
    static const QTemporaryDir dir;
    static const bool home = [] {
        qputenv("HOME", dir.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }();
    (void)home;
    return dir;
}

/// Waits for one request's result.
class Done {
public:
    qov::upload::CallbackPtr callback() {
        return std::make_shared<const std::function<void(const boost::optional<std::string>&)>>(
            [this](const boost::optional<std::string>& error) {
                std::lock_guard<std::mutex> lock(mutex_);
                error_ = error;
                done_ = true;
                changed_.notify_all();
            });
    }
    /// The error, if any, of the request; resets for the next one.
    boost::optional<std::string> wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        done_ = false;
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    boost::optional<std::string> error_;
};

void queueCine(benchmark::State& state) {
    const Cine& c = cine();
    const QString location = folder().filePath("queue");
    std::atomic<std::int64_t> encodings{0};
    std::atomic<std::int64_t> reports{0};
    qov::file::ExportQueue queue(nullptr, [&](const CaptureImage& image, const QSize&,
                                              const qov::process::OverlayChoices&, bool) {
        ++encodings;
        return c.pictures[static_cast<std::size_t>(image.bounds.x())].copy();
    });
    const auto progress = std::make_shared<const std::function<void(long long, long long)>>(
        [&](long long, long long) { ++reports; });
    Done done;
    for (auto _ : state) {
        queue.queueExport(c.captureImages, qov::process::OverlayChoices(),
                          qov::process::HeaderDemographics(), location, QSize(side, side), 100,
                          false, qov::process::ExportFormat::jpeg, done.callback(), progress);
        if (const auto error = done.wait()) {
            state.SkipWithError(error->c_str());
            break;
        }
    }
    const auto per = static_cast<double>(state.iterations());
    state.counters["encodings"] = static_cast<double>(encodings) / per;
    // One report before the work, one at its end, one per encoded picture.
    state.counters["reports"] = static_cast<double>(reports) / per;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.pictures.size()));
}
BENCHMARK(queueCine)->Unit(benchmark::kMillisecond)->UseRealTime();

bool encode(const QImage& picture, QByteArray& bytes) {
    bytes.clear();
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG", 100);
}

void jpegFilesBaseline(benchmark::State& state) {
    const Cine& c = cine();
    const std::string path = folder().filePath("pictures.bin").toStdString();
    QByteArray bytes;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        bool ok = file != nullptr;
        for (const QImage& picture : c.pictures) {
            const QImage rendered = picture.copy();
            ok = ok && encode(rendered, bytes) &&
                 std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file) ==
                     static_cast<std::size_t>(bytes.size());
        }
        if (file != nullptr && std::fclose(file) != 0) {
            ok = false;
        }
        if (!ok) {
            state.SkipWithError("writing the pictures failed");
            break;
        }
    }
    state.counters["encodings"] = static_cast<double>(c.pictures.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.pictures.size()));
}
BENCHMARK(jpegFilesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
