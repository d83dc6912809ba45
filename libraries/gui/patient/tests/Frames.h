#pragma once

// Frame files written by the tests: grey images as PNG or JPEG bytes and descriptions.

#include "core/enums/types/ImageEnums.h"
#include "core/image/ImageInfo.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>

namespace qov::test {}

namespace qov::patient::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// A grey ramp whose rows differ, so that a row copied to the wrong place shows.
inline QImage greyImage(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 31) & 0xff);
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return bytes;
}

/// The rows of an 8-bit image without their scan-line padding.
inline QByteArray rowsOf(const QImage& image) {
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
    }
    return rows;
}

inline ImageInfo describe(std::uint32_t width, std::uint32_t height, std::uint32_t sampleSize,
                          CompressionType compression, DataType type = DataType::bPreScan) {
    ImageInfo info;
    info.size = {width, height, sampleSize};
    info.type = type;
    info.compression = compression;
    return info;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace qov::patient::test
