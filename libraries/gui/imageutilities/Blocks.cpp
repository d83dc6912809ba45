/*
 * Moves pixels between plain memory and QImage, copying only where the row layout or the ownership
 * demands it. The wrapping functions return images that may still refer to the caller's memory,
 * while toDataBlock and flipped give results that no longer depend on their source.
 */
#include "gui/imageutilities/Blocks.h"

#include "core/image/Pool.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace qov::imageutilities {

const QVector<QRgb>& greyColourTable() {
    // Built once, on first use; C++ makes this initialisation thread-safe.
    static const QVector<QRgb> table = [] {
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i) {
            greys[i] = qRgba(i, i, i, 255);
        }
        return greys;
    }();
    return table;
}

QImage grayImage(const std::uint8_t* samples, int width, int height) {
    QImage image;
    // Qt's own Indexed8 rows are padded to 4 bytes: at width 10 a row takes 12 bytes while the
    // samples are packed at 10, so each row is copied separately. At width 12 both strides agree
    // and the buffer can be used directly.
    if (width % 4 != 0) {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (image.isNull()) {
            return image;
        }
        for (int row = 0; row < height; ++row) {
            std::memcpy(image.scanLine(row),
                        samples + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                        static_cast<std::size_t>(width));
        }
    } else {
        // Writable form of the constructor: setting the colour table would detach (copy) a
        // read-only one. Nothing writes through it here.
        image = QImage(const_cast<std::uint8_t*>(samples), width, height, width,
                       QImage::Format_Indexed8);
    }
    image.setColorTable(greyColourTable());
    return image;
}

QImage wrapArgb(const std::uint32_t* pixels, int width, int height) {
    // The const overload makes Qt treat the buffer as read-only: a later write through the image
    // detaches to a copy and leaves the caller's pixels alone.
    return QImage(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                  QImage::Format_ARGB32);
}

DataBlock toDataBlock(const QImage& image, const std::shared_ptr<Pool>& pool) {
    const auto lineBytes = static_cast<std::size_t>(image.bytesPerLine());
    const auto height = static_cast<std::size_t>(image.height());
    // Row padding counts: a 10 x 3 Indexed8 image needs 12 * 3 = 36 bytes, and a pool must have
    // exactly that block size.
    const std::size_t size = lineBytes * height;
    DataBlock block;
    if (pool) {
        if (pool->bufferSize() != size) {
            throw std::runtime_error("Cannot allocate block of size " +
                                     std::to_string(static_cast<std::uint32_t>(size)) +
                                     " from pool of " + std::to_string(pool->bufferSize()) +
                                     " bytes");
        }
        block = DataBlock(pool);
    } else {
        block = DataBlock(size);
    }
    if (block.size() != size) {
        return {};
    }
    for (std::size_t row = 0; row < height; ++row) {
        std::memcpy(block.data() + row * lineBytes, image.constScanLine(static_cast<int>(row)),
                    lineBytes);
    }
    return block;
}

QImage flipped(const QImage& image, int flip) {
    if (flip == 0) {
        // copy() duplicates the pixels, whereas returning `image` itself would share them and
        // could leave a wrapped buffer in use.
        return image.copy();
    }
    return image.mirrored((flip & 1) != 0, (flip & 2) != 0);
}

} // namespace qov::imageutilities
