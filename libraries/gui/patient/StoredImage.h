#pragma once

// Stored frames (raw samples, or a JPEG or PNG image of them) as LoadedImage records whose
// bytes are read, and on request decoded, only when the image is asked for.

#include "core/enums/types/ImageEnums.h"
#include "core/exam/LoadCompressed.h"
#include "core/image/LoadedImage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

namespace qov::patient {

/// A frame stored in a file. Nothing is read now, except the file's size for a compressed
/// frame handed out as stored.
LoadedImage toLoadedImage(const QString& path, std::shared_ptr<const FrameTag> tag,
                          unsigned hardwareId, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode, CompressionType compression);

/// A frame held in memory; the loader shares the byte array.
LoadedImage toLoadedImage(std::shared_ptr<const FrameTag> tag, unsigned hardwareId,
                          const QByteArray& bytes, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode, CompressionType compression);

/// A frame that is already an image; raw frames and frames handed out as stored give the
/// image's own block.
LoadedImage toLoadedImage(const Image& image, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode);

/// The map for records whose frames will be decoded: `info` itself when nothing is to be
/// decoded, else a copy whose entries say compression none.
std::shared_ptr<const InfoMap> decodedInfoMap(std::shared_ptr<const InfoMap> info, bool decode);

/// Reads the device's bytes; with `decode` and a compressed frame, decodes them into rows
/// of samples after checking them against `info`. Throws std::runtime_error on every
/// failure.
std::shared_ptr<const DataBlock> readStoredImage(QIODevice& device, const ImageInfo& info,
                                                 exam::LoadCompressed mode,
                                                 CompressionType compression,
                                                 std::uint32_t hardwareId, std::uint64_t time);

/// Samples per line x number of lines x sample size, in 64 bits; the largest value when the
/// product does not fit, so that no file is ever long enough for it.
std::uint64_t frameBytes(const ImageInfo& info) noexcept;

} // namespace qov::patient
