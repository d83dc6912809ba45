/*
 * Builds LoadedImage records from a file, a byte array or an image, each with a size known at once
 * and a loader that fetches the samples later. The file and byte array loaders end in
 * readStoredImage, as does the image loader when it has to decode. That function picks decode for
 * compressed frames in decode mode and readAll for the rest. Frames are checked against their
 * ImageInfo at load time, so a bad file shows up as an exception from the loader, not while the
 * records are built.
 */
#include "gui/patient/StoredImage.h"

#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "gui/imageutilities/Files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace qov::patient {

namespace {

std::string frameText(std::uint32_t hardwareId, std::uint64_t time) {
    return " for image " + std::to_string(hardwareId) + " at " + std::to_string(time) + "ns";
}

// Lists width, height and depth together, whichever of them differs. Depth is in bits while
// sampleSize is in bytes, so a sample size of 1 is shown as 8.
std::string mismatchText(const QByteArray& format, const ImageInfo& info, const QSize& size,
                         int depth) {
    const Size& s = info.size;
    return format.toStdString() + " file does not match metadata: " + " width of " +
           std::to_string(size.width()) + " != " + std::to_string(s.samplesPerLine) + " or " +
           " height of " + std::to_string(size.height()) +
           " != " + std::to_string(s.numberOfLines) + " or " + " depth of " +
           std::to_string(depth) + " != " + std::to_string(std::uint64_t{s.sampleSize} * 8);
}

// The description must already say compression none, as the entries of a map from decodedInfoMap
// do; one still marked as compressed is refused even when the dimensions agree. The tests for
// negative values come before the casts because an invalid QSize holds -1, which would turn into
// 4294967295.
bool matches(const ImageInfo& info, const QSize& size, int depth) {
    const Size& s = info.size;
    return size.width() >= 0 && static_cast<std::uint32_t>(size.width()) == s.samplesPerLine &&
           size.height() >= 0 && static_cast<std::uint32_t>(size.height()) == s.numberOfLines &&
           depth >= 0 && static_cast<std::uint64_t>(depth) == std::uint64_t{s.sampleSize} * 8 &&
           info.compression == CompressionType::none;
}

// Where size_t is narrower than 64 bits the cast would cut the size down, so larger requests fail
// first. Comparing the block's own size afterwards lets callers write the requested number of
// bytes without checking again.
std::shared_ptr<DataBlock> allocate(std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max()) {
        throw std::bad_alloc();
    }
    auto block = std::make_shared<DataBlock>(static_cast<std::size_t>(size));
    if (block->size() != size) {
        throw std::bad_alloc();
    }
    return block;
}

// The compression argument tells how the bytes are stored; info describes the samples that should
// come out. The result is a new block of tightly packed rows.
std::shared_ptr<const DataBlock> decode(QIODevice& device, const ImageInfo& info,
                                        CompressionType compression, std::uint32_t hardwareId,
                                        std::uint64_t time) {
    const QByteArray format = imageutilities::formatName(compression);
    const qint64 deviceSize = device.size();
    QImageReader reader(&device, format);
    // The header's size and format are checked before anything is decoded.
    const QSize headerSize = reader.size();
    const QImage::Format headerFormat = reader.imageFormat();
    // A reader may be unable to tell size or format from the header. The early check is then
    // skipped, and the one after reading decides alone.
    if (headerSize.isValid() && headerFormat != QImage::Format_Invalid) {
        const int depth = QImage::toPixelFormat(headerFormat).bitsPerPixel();
        if (!matches(info, headerSize, depth)) {
            throw std::runtime_error(mismatchText(format, info, headerSize, depth) +
                                     frameText(hardwareId, time));
        }
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("Could not load " + std::to_string(deviceSize) + " bytes as " +
                                 format.toStdString() + frameText(hardwareId, time));
    }
    // Checked again on the decoded image because the copy below relies on its real width, height
    // and depth.
    if (!matches(info, image.size(), image.depth())) {
        throw std::runtime_error(mismatchText(format, info, image.size(), image.depth()) +
                                 frameText(hardwareId, time));
    }
    // QImage pads its scan lines to a multiple of 4 bytes, so the image cannot be copied in one
    // piece. A line of 6 one-byte samples takes 8 bytes in the QImage and 6 in the block; 4 such
    // lines give a block of 24 bytes.
    const std::size_t row = std::size_t{info.size.samplesPerLine} * info.size.sampleSize;
    auto block = allocate(frameBytes(info));
    for (std::uint32_t line = 0; line < info.size.numberOfLines; ++line) {
        std::memcpy(block->data() + line * row, image.constScanLine(static_cast<int>(line)), row);
    }
    return block;
}

std::shared_ptr<const DataBlock> readAll(QIODevice& device, const ImageInfo& info,
                                         CompressionType compression, std::uint32_t hardwareId,
                                         std::uint64_t time) {
    // A negative size is treated as an empty device, since the cast to unsigned below would
    // otherwise ask for a huge block.
    const qint64 deviceSize = std::max<qint64>(device.size(), 0);
    auto block = allocate(static_cast<std::uint64_t>(deviceSize));
    qint64 got = 0;
    // One read may deliver less than was asked for, so reading goes on behind the bytes already
    // received. Zero or a negative result ends the loop, which would otherwise spin forever on a
    // device that stops early.
    while (got < deviceSize) {
        const qint64 n =
            device.read(reinterpret_cast<char*>(block->data()) + got, deviceSize - got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    if (got < deviceSize) {
        throw std::runtime_error("Only could read " + std::to_string(got) + " of " +
                                 std::to_string(deviceSize) + frameText(hardwareId, time));
    }
    // A raw frame shorter than its description would hand out a block short of its rows.
    const std::uint64_t expected = frameBytes(info);
    // Only raw frames have a length that follows from the dimensions; compressed bytes pass with
    // whatever length they have. For 6 x 4 samples of one byte, 20 bytes throw, while 30 are
    // accepted and the block keeps all 30.
    if (compression == CompressionType::none && static_cast<std::uint64_t>(got) < expected) {
        throw std::runtime_error("Only could read " + std::to_string(got) + " of " +
                                 std::to_string(expected) + frameText(hardwareId, time));
    }
    return block;
}

// Raw frames take the plain reading path even in decode mode, as there is nothing to decode.
bool decoding(exam::LoadCompressed mode, CompressionType compression) {
    return mode == exam::LoadCompressed::decode && compression != CompressionType::none;
}

// QBuffer wants a pointer to a non-const array. The local copy provides one and shares the bytes
// instead of duplicating them, because the buffer is only read.
std::shared_ptr<const DataBlock> readBytes(const QByteArray& bytes, const ImageInfo& info,
                                           exam::LoadCompressed mode, CompressionType compression,
                                           std::uint32_t hardwareId, std::uint64_t time) {
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    return readStoredImage(buffer, info, mode, compression, hardwareId, time);
}

} // namespace

std::uint64_t frameBytes(const ImageInfo& info) noexcept {
    // A product that wrapped would let a short file pass for a frame of huge dimensions.
    const Size& s = info.size;
    const std::uint64_t area = std::uint64_t{s.samplesPerLine} * s.numberOfLines;
    // Dividing the limit avoids the very overflow being tested for. With an area of 2^63 and a
    // sample size of 4, the area exceeds the limit divided by 4, so the largest value is returned.
    // The test for zero prevents a division by zero; such a frame has 0 bytes.
    if (s.sampleSize != 0 && area > std::numeric_limits<std::uint64_t>::max() / s.sampleSize) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return area * s.sampleSize;
}

// The device must be open for reading and stand at its start, because readAll expects to get
// size() bytes from the current position.
std::shared_ptr<const DataBlock> readStoredImage(QIODevice& device, const ImageInfo& info,
                                                 exam::LoadCompressed mode,
                                                 CompressionType compression,
                                                 std::uint32_t hardwareId, std::uint64_t time) {
    if (decoding(mode, compression)) {
        return decode(device, info, compression, hardwareId, time);
    }
    return readAll(device, info, compression, hardwareId, time);
}

LoadedImage toLoadedImage(const QString& path, std::shared_ptr<const FrameTag> tag,
                          unsigned hardwareId, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode, CompressionType compression) {
    // The tag's stream must have an entry in the map; at() throws for an unknown one, so the
    // failure comes when the record is built rather than at load time.
    const ImageInfo& description = info->at(tag->streamId);
    const bool asStored =
        mode != exam::LoadCompressed::decode && compression != CompressionType::none;
    // Must be computed before info is moved into the record. QFileInfo gives 0 for a missing file,
    // so the record is still built and the loader reports the file later.
    const std::uint64_t size =
        asStored ? static_cast<std::uint64_t>(QFileInfo(path).size()) : frameBytes(description);
    // Captures copies because it runs after this function has returned. The file is looked up anew
    // on each call, so it may appear or vanish between building the record and loading it.
    auto loader = [path, mode,
                   compression](const ImageInfo& d, std::uint32_t id,
                                std::uint64_t time) -> std::shared_ptr<const DataBlock> {
        QFile file(path);
        if (!file.exists()) {
            throw std::runtime_error("Missing image file at '" + path.toStdString() + "'" +
                                     frameText(id, time));
        }
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Unable to open file at '" + path.toStdString() + "'" +
                                     frameText(id, time));
        }
        return readStoredImage(file, d, mode, compression, id, time);
    };
    return LoadedImage(size, std::move(tag), hardwareId, std::move(info), std::move(loader));
}

LoadedImage toLoadedImage(std::shared_ptr<const FrameTag> tag, unsigned hardwareId,
                          const QByteArray& bytes, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode, CompressionType compression) {
    const ImageInfo& description = info->at(tag->streamId);
    const bool asStored =
        mode != exam::LoadCompressed::decode && compression != CompressionType::none;
    const std::uint64_t size =
        asStored ? static_cast<std::uint64_t>(bytes.size()) : frameBytes(description);
    auto loader = [bytes, mode, compression](const ImageInfo& d, std::uint32_t id,
                                             std::uint64_t time) {
        return readBytes(bytes, d, mode, compression, id, time);
    };
    return LoadedImage(size, std::move(tag), hardwareId, std::move(info), std::move(loader));
}

LoadedImage toLoadedImage(const Image& image, std::shared_ptr<const InfoMap> info,
                          exam::LoadCompressed mode) {
    // Taken from the image itself, since the info argument may be a map from decodedInfoMap that
    // says none for each entry.
    const CompressionType compression = image.info().compression;
    std::shared_ptr<const DataBlock> block = image.block();
    const std::uint64_t size = block ? block->size() : 0;
    auto loader = [block, mode,
                   compression](const ImageInfo& d, std::uint32_t id,
                                std::uint64_t time) -> std::shared_ptr<const DataBlock> {
        // An image without a block gives size 0 above and a null pointer here, not an exception.
        if (!decoding(mode, compression) || !block) {
            return block;
        }
        // The length is passed on as an int below, where a larger block would be cut or turn
        // negative.
        if (block->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw std::runtime_error(
                "Could not load " + std::to_string(block->size()) + " bytes as " +
                imageutilities::formatName(compression).toStdString() + frameText(id, time));
        }
        // fromRawData does not copy. The block captured by the loader keeps the memory alive
        // during the call, and decoding writes its result into a new block.
        const QByteArray bytes = QByteArray::fromRawData(
            reinterpret_cast<const char*>(block->data()), static_cast<int>(block->size()));
        return readBytes(bytes, d, mode, compression, id, time);
    };
    return LoadedImage(size, image.tag(), image.hardwareId(), std::move(info), std::move(loader));
}

// A null map is handed back as it is. The scan avoids a copy when no entry is compressed;
// otherwise a new map is filled, because the given one is shared and const. Keys stay the same, so
// the stream ids in frame tags still find their entries.
std::shared_ptr<const InfoMap> decodedInfoMap(std::shared_ptr<const InfoMap> info, bool decode) {
    if (!decode || !info) {
        return info;
    }
    const bool compressed = std::any_of(info->begin(), info->end(), [](const auto& entry) {
        return entry.second.compression != CompressionType::none;
    });
    if (!compressed) {
        return info;
    }
    auto copy = std::make_shared<InfoMap>();
    for (const auto& [key, description] : *info) {
        ImageInfo entry = description;
        entry.compression = CompressionType::none;
        copy->emplace(key, std::move(entry));
    }
    return copy;
}

} // namespace qov::patient
