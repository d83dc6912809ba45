// The frame size of every compressed frame is read on the stream thread, so it reads
// the JPEG header only; a full decode of the same frame is the baseline.

#include "gui/driverhooks/FrameSize.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

QByteArray encode(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

/// A 640 x 480 frame of gradient and noise, at the quality whose size comes nearest to
/// 100 KB.
const QByteArray& frame() {
    static const QByteArray bytes = [] {
        QImage image(640, 480, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int noise = static_cast<int>(random() % 64);
                const int grey = (x / 3 + y / 3 + noise) % 256;
                image.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
        QByteArray best;
        for (int quality = 5; quality <= 100; quality += 5) {
            QByteArray candidate = encode(image, quality);
            if (best.isEmpty() ||
                std::abs(candidate.size() - 100000) < std::abs(best.size() - 100000)) {
                best = candidate;
            }
        }
        return best;
    }();
    return bytes;
}

void jpegFrameSize(benchmark::State& state) {
    const QByteArray& bytes = frame();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            qov::jpegFrameSize(data, static_cast<unsigned long>(bytes.size())));
    }
    state.counters["bytes"] = bytes.size();
}
BENCHMARK(jpegFrameSize);

void fullDecode(benchmark::State& state) {
    const QByteArray& bytes = frame();
    for (auto _ : state) {
        QImage image = QImage::fromData(bytes, "JPG");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bytes"] = bytes.size();
}
BENCHMARK(fullDecode);

} // namespace
