#pragma once

// Grey frames as a scanner sends them, for the image utility tests.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace qov::test {

/// A ramp with detail in both directions, so that a mirrored or shifted copy differs.
inline std::vector<std::uint8_t> rampSamples(int width, int height) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x * 3 + y * 7) % 256);
        }
    }
    return samples;
}

inline QImage greyImageOf(const std::vector<std::uint8_t>& samples, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                    image.scanLine(y));
    }
    return image;
}

inline QByteArray fileOf(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline const std::uint8_t* bytesOf(const QByteArray& file) {
    return reinterpret_cast<const std::uint8_t*>(file.constData());
}

} // namespace qov::test
