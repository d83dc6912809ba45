#pragma once

// Between raw sample blocks and Qt images.

#include "core/image/DataBlock.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace qov {
class Pool;
} // namespace qov

namespace qov::imageutilities {

/// The 256 opaque greys, entry i of level i.
const QVector<QRgb>& greyColourTable();

/// An indexed 8-bit image of the samples with the grey table. When `width` is a multiple of
/// 4 the image refers to the caller's bytes (valid only while they live); otherwise the rows
/// are copied, since Qt pads rows to 4 bytes.
QImage grayImage(const std::uint8_t* samples, int width, int height);

/// An ARGB32 image over the caller's pixels, without a copy.
QImage wrapArgb(const std::uint32_t* pixels, int width, int height);

/// The image's rows as they are stored (bytes per line x height), from the pool when one is
/// given. std::runtime_error "Cannot allocate block of size N from pool of M bytes" when
/// the pool's block size differs; an empty block when memory cannot be had.
DataBlock toDataBlock(const QImage& image, const std::shared_ptr<Pool>& pool);

/// Flip code: bit 0 mirrors left-right, bit 1 top-bottom. Always a copy.
QImage flipped(const QImage& image, int flip);

} // namespace qov::imageutilities
