#pragma once

// The JPEG and PNG files in which scanners send frames of 8-bit grey samples and demo
// packages store them.

#include "core/enums/types/ImageEnums.h"
#include "core/image/DataBlock.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace qov {
class Pool;
} // namespace qov

namespace qov::imageutilities {

/// "JPG" or "PNG"; std::runtime_error "Don't know how to compress image as <name>" for any
/// other type.
QByteArray formatName(CompressionType type);

/// The grey samples of a compressed frame, one byte per pixel, rows top first. With a pool
/// the block comes from it and the frame must hold exactly its block size in pixels; without
/// one the frame may hold no more pixels than the pool limit (`poolByteLimit`) in bytes.
/// Both are checked from the header before decoding. Unreadable bytes, a frame that does not fit
/// and missing memory all give an empty block. Throws only for an unknown type. Safe to
/// call on several threads at once.
DataBlock decodeImage(const std::uint8_t* data, std::uint32_t size,
                      const std::shared_ptr<Pool>& pool, CompressionType type);

/// The file bytes of `width` x `height` grey samples; `quality` as for QImageWriter.
/// std::runtime_error "Cannot write <format>: <reason>" when writing fails.
DataBlock encodeImage(const std::uint8_t* samples, int width, int height, int quality,
                      CompressionType type);

} // namespace qov::imageutilities
