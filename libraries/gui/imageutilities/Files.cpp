/*
 * Converts between compressed image files held in memory and tightly packed 8-bit grey samples.
 * Decoding goes from cheap checks to costly ones: type, input length, header size, then the real
 * decode and the copy into a block. Bad data gives an empty block there, while encoding reports
 * failure by throwing. Both directions get the Qt format name from formatName, so an unsupported
 * type throws before any image work starts.
 */
#include "gui/imageutilities/Files.h"

#include "core/enums/Names.h"
#include "core/image/Pool.h"
#include "gui/imageutilities/Blocks.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace qov::imageutilities {

QByteArray formatName(CompressionType type) {
    switch (type) {
    case CompressionType::jpeg:
        return QByteArrayLiteral("JPG");
    case CompressionType::png:
        return QByteArrayLiteral("PNG");
    case CompressionType::none:
        break;
    }
    throw std::runtime_error("Don't know how to compress image as " + enums::toString(type));
}

DataBlock decodeImage(const std::uint8_t* data, std::uint32_t size,
                      const std::shared_ptr<Pool>& pool, CompressionType type) {
    // Resolved ahead of the input checks, so an unsupported type throws even when the data is null
    // or empty.
    const QByteArray format = formatName(type);
    // The length is passed on as an int below, so anything above its maximum is refused here.
    if (!data || size == 0 || size > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    // fromRawData does not copy: `data` must stay valid until decoding is done.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Orientation metadata is ignored, so the samples keep the row and column order in which they
    // are stored.
    reader.setAutoTransform(false);
    // The header comes from the network: a size that cannot fill the pool's block, or
    // without a pool one larger than any pool may hold, is refused before the decoder
    // allocates anything for it.
    const QSize header = reader.size();
    if (!header.isValid()) {
        return {};
    }
    // Widened to 64 bits before multiplying, since two large header dimensions can overflow an
    // int.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(header.width()) * static_cast<std::uint64_t>(header.height());
    // One pixel becomes one byte, so pixel counts compare directly with byte sizes: a pool of
    // 307200-byte blocks accepts 640 x 480.
    if (pool ? pixels != pool->bufferSize() : pixels > poolByteLimit()) {
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return {};
    }
    if (image.format() != QImage::Format_Grayscale8) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull() || image.format() != QImage::Format_Grayscale8) {
            return {};
        }
    }
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    DataBlock block;
    if (pool) {
        // Checked again on the decoded image, because the first test saw only the size the header
        // announced and the copy below relies on the real one.
        if (width * height != pool->bufferSize()) {
            return {};
        }
        block = DataBlock(pool);
    } else {
        block = DataBlock(width * height);
    }
    if (block.size() != width * height) {
        return {};
    }
    std::uint8_t* target = block.data();
    // QImage pads its rows to 4 bytes and the block does not: at width 10, rows start 12 bytes
    // apart in the image but 10 apart in the block.
    for (std::size_t row = 0; row < height; ++row) {
        std::memcpy(target + row * width, image.constScanLine(static_cast<int>(row)), width);
    }
    return block;
}

DataBlock encodeImage(const std::uint8_t* samples, int width, int height, int quality,
                      CompressionType type) {
    const QByteArray format = formatName(type);
    const QImage image = grayImage(samples, width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw std::runtime_error("Cannot write " + format.toStdString() + ": " +
                                 writer.errorString().toStdString());
    }
    return DataBlock(static_cast<std::size_t>(bytes.size()), bytes.constData());
}

} // namespace qov::imageutilities
