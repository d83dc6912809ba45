// Decoding a stored 1024 x 1024 8-bit PNG frame through the stored-image reader, beside
// QImage's own decoding of the same bytes plus the copy of its rows.

#include "core/image/DataBlock.h"
#include "core/image/ImageInfo.h"
#include "gui/patient/StoredImage.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <cstring>

namespace {

using namespace qov;

// Builds a patterned grey frame, encodes it as PNG once and decodes those bytes in two ways.
// readStoredImage goes through the reader with a QBuffer, while qimageBaseline lets QImage decode
// and copies the rows into a new DataBlock. Both therefore end with a block of pixels that is
// released in each iteration.
constexpr int side = 1024;

QByteArray pngFrame() {
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>((x ^ y) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray& frame() {
    static const QByteArray bytes = pngFrame();
    return bytes;
}

void readStoredImage(benchmark::State& state) {
    ImageInfo info;
    info.size = {side, side, 1};
    info.compression = CompressionType::none;
    QByteArray bytes = frame();
    for (auto _ : state) {
        // A new buffer per iteration starts reading at the first byte again; a reused one would be
        // left where the last read ended.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        auto block = patient::readStoredImage(buffer, info, exam::LoadCompressed::decode,
                                              CompressionType::png, 1, 2);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(readStoredImage)->Unit(benchmark::kMillisecond);

void qimageBaseline(benchmark::State& state) {
    const QByteArray& bytes = frame();
    for (auto _ : state) {
        QImage image;
        image.loadFromData(bytes, "PNG");
        auto block = std::make_shared<DataBlock>(std::size_t{side} * side);
        for (int y = 0; y < side; ++y) {
            // QImage may pad its rows to four bytes, so they are copied one by one into the
            // tightly packed block.
            std::memcpy(block->data() + std::size_t(y) * side, image.constScanLine(y), side);
        }
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(qimageBaseline)->Unit(benchmark::kMillisecond);

} // namespace
