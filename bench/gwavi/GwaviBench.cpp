// A cine of 800 x 800 pictures exported as an AVI file of JPEG frames (quality 100): each
// picture is "rendered" (a stub: a copy of a prepared picture), encoded once however many
// frames show it, and appended with gwavi_add_frame. The baseline encodes the same pictures
// the same way and writes them to a file with fwrite. The AVI path should stay within 1.1
// times the baseline; the counters show encodings and frames per cine.

#include "gui/file/CineTiming.h"
#include "gui/gwavi/Gwavi.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int side = 800;

/// Pictures of gradient and noise, stamped 30 per second with two late ones, so that the
/// frames before them repeat the picture they follow.
struct Cine {
    Cine() {
        std::mt19937 random(11);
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
            stamps.push_back(i < 10 ? static_cast<std::uint64_t>(i) * 33333333
                                    : 400000000 + static_cast<std::uint64_t>(i - 10) * 33333333);
        }
    }
    std::vector<QImage> pictures;
    std::vector<std::uint64_t> stamps;
};

const Cine& cine() {
    static const Cine c;
    return c;
}

const QTemporaryDir& folder() {
    static const QTemporaryDir dir;
    return dir;
}

bool encode(const QImage& picture, QByteArray& bytes) {
    bytes.clear();
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG", 100);
}

void aviCine(benchmark::State& state) {
    const Cine& c = cine();
    const std::string path = folder().filePath("cine.avi").toStdString();
    const qov::file::CineTiming timing = qov::file::cineTiming(c.stamps);
    std::int64_t encodings = 0;
    std::int64_t frames = 0;
    QByteArray bytes;
    for (auto _ : state) {
        auto writer =
            qov::gwavi::gwavi_open(path.c_str(), side, side, "MJPG", timing.rate, nullptr);
        std::size_t shown = c.pictures.size();
        bool ok = writer != nullptr;
        qov::file::sampleFrames(c.stamps, timing, [&](std::size_t i) {
            if (i != shown || bytes.isEmpty()) {
                const QImage rendered = c.pictures[i].copy();
                ok = encode(rendered, bytes);
                shown = i;
                ++encodings;
            }
            ok = ok && qov::gwavi::gwavi_add_frame(
                           writer.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())) == 0;
            ++frames;
            return ok;
        });
        if (!ok || qov::gwavi::gwavi_close(std::move(writer)) != 0) {
            state.SkipWithError("writing the AVI file failed");
            break;
        }
        bytes.clear();
    }
    const auto per = static_cast<double>(state.iterations());
    state.counters["encodings"] = static_cast<double>(encodings) / per;
    state.counters["frames"] = static_cast<double>(frames) / per;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.pictures.size()));
}
BENCHMARK(aviCine)->Unit(benchmark::kMillisecond);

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
BENCHMARK(jpegFilesBaseline)->Unit(benchmark::kMillisecond);

} // namespace
