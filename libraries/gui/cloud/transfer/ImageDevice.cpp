/*
 * Presents images, colour maps and pictograms as one continuous byte stream with a separator
 * between neighbours. The constructor lays them out as pieces and adds up their sizes without
 * building an image. readData() finds the piece at the read position, copies across piece borders
 * and releases the pieces that the position has passed. This relies on a piece's size() staying
 * the same whether or not its bytes are held. makeImageDevice() gathers the parts from a loaded
 * bundle and keeps that bundle alive.
 */
#include "gui/cloud/transfer/ImageDevice.h"

#include "gui/process/offline/CaptureContext.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace qov::cloud {

namespace {

class ByteArrayBuffer : public Buffer {
public:
    explicit ByteArrayBuffer(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 size() const override { return bytes_.size(); }
    const char* data() override { return bytes_.constData(); }
    // Nothing to free: the bytes are not built on demand and must stay available for a later seek
    // back.
    void release() override {}

private:
    QByteArray bytes_;
};

class ImageBuffer : public Buffer {
public:
    ImageBuffer(std::shared_ptr<const std::vector<LoadedImage>> images, std::size_t index)
        : images_(std::move(images)), index_(index) {}
    qint64 size() const override { return static_cast<qint64>((*images_)[index_].size()); }
    const char* data() override {
        if (!image_) {
            try {
                auto image = std::make_unique<Image>((*images_)[index_].toImage());
                // The layout was computed from the recorded size. An image of another length would
                // shift what follows or be read past its end, so it is refused with null, which
                // readData() turns into an error.
                if (static_cast<qint64>(image->size()) != size()) {
                    return nullptr;
                }
                image_ = std::move(image);
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        return reinterpret_cast<const char*>(image_->data());
    }
    void release() override { image_.reset(); }

private:
    std::shared_ptr<const std::vector<LoadedImage>> images_;
    std::size_t index_;
    std::unique_ptr<Image> image_;
};

} // namespace

QByteArray imageSeparator(const QUuid& id) {
    return "---" + id.toByteArray() + "---";
}

ImageDevice::ImageDevice(const QUuid& id, std::shared_ptr<const std::vector<LoadedImage>> images,
                         const std::vector<QByteArray>& blocks, QObject* parent)
    : QIODevice(parent) {
    // Unbuffered stops QIODevice from reading ahead, which would build images before their bytes
    // are asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const QByteArray separator = imageSeparator(id);
    const auto add = [&](std::unique_ptr<Buffer> piece) {
        // Separators go only between pieces. Images of 100 and 200 bytes and a block of 50 become
        // five pieces: 100 + 44 + 200 + 44 + 50 = 438 bytes.
        if (!pieces_.empty()) {
            pieces_.push_back(std::make_unique<ByteArrayBuffer>(separator));
        }
        pieces_.push_back(std::move(piece));
    };
    // Sizes are qint64 from here on: a recorded size or a total past that would turn negative.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const auto tooLarge = [&id] {
        return std::runtime_error("Image bundle of cine " + id.toByteArray().toStdString() +
                                  " is too large to upload");
    };
    for (std::size_t i = 0; images && i < images->size(); ++i) {
        if ((*images)[i].size() > static_cast<std::uint64_t>(most)) {
            throw tooLarge();
        }
        add(std::make_unique<ImageBuffer>(images, i));
    }
    for (const QByteArray& block : blocks) {
        add(std::make_unique<ByteArrayBuffer>(block));
    }
    touched_.assign(pieces_.size(), false);
    for (const auto& piece : pieces_) {
        // Compared by subtraction, since total_ + size() could itself overflow.
        if (piece->size() > most - total_) {
            throw tooLarge();
        }
        total_ += piece->size();
    }
}

ImageDevice::~ImageDevice() = default;

void ImageDevice::releasePiece(std::size_t index) {
    if (touched_[index]) {
        pieces_[index]->release();
        touched_[index] = false;
        --held_;
    }
}

qint64 ImageDevice::readData(char* out, qint64 maxSize) {
    const qint64 position = pos();
    if (position < cursorStart_) {
        // Seeking back: drop what the last read held and walk again from the start.
        for (std::size_t i = cursor_; i <= lastTouched_ && i < pieces_.size(); ++i) {
            releasePiece(i);
        }
        cursor_ = 0;
        cursorStart_ = 0;
        lastTouched_ = 0;
    }
    qint64 offset = position - cursorStart_;
    // Moves the cursor to the piece holding the position and releases what it passes. With pieces
    // of 100, 44 and 200 bytes, position 150 leaves offset 6 in the third piece and cursorStart_
    // at 144. Empty pieces are stepped over.
    while (cursor_ < pieces_.size() && offset >= pieces_[cursor_]->size()) {
        releasePiece(cursor_);
        offset -= pieces_[cursor_]->size();
        cursorStart_ += pieces_[cursor_]->size();
        ++cursor_;
    }
    // Tested after the walk, so a read at the end of the stream still releases the pieces before
    // it.
    if (cursor_ >= pieces_.size() || maxSize < 1) {
        return 0;
    }
    qint64 copied = 0;
    std::size_t i = cursor_;
    while (i < pieces_.size()) {
        Buffer& piece = *pieces_[i];
        // Only the first piece starts at an offset. Reading 120 bytes from position 90 of pieces
        // of 100, 44 and 200 bytes takes 10, 44 and 66. The cursor stays on the first piece, so
        // the next read does the releasing.
        const qint64 n = std::min(maxSize, piece.size() - offset);
        if (n > 0) {
            const char* bytes = piece.data();
            if (!touched_[i]) {
                touched_[i] = true;
                ++held_;
            }
            lastTouched_ = i;
            // Fails the whole read, even if earlier pieces were already copied into out.
            if (!bytes) {
                return -1;
            }
            std::memcpy(out + copied, bytes + offset, static_cast<std::size_t>(n));
            copied += n;
            maxSize -= n;
        }
        if (maxSize < 1) {
            break;
        }
        ++i;
        offset = 0;
    }
    return copied;
}

QStringList imageMapNames(const std::vector<LoadedImage>& images) {
    process::MapNames names;
    for (const LoadedImage& image : images) {
        process::addMapName(names, image.info());
    }
    QStringList result;
    for (const auto& name : names) {
        result.append(QString::fromStdString(name.first));
    }
    return result;
}

std::unique_ptr<QIODevice> makeImageDevice(const QUuid& id, patient::LoadedImagesPtr images) {
    // The store may answer a capture without its bundle: that item fails, not the uploader.
    if (!images) {
        throw std::runtime_error("No images for capture " + id.toByteArray().toStdString());
    }
    std::vector<QByteArray> blocks;
    for (const QString& name : imageMapNames(images->images)) {
        const auto found = images->maps.find(name);
        if (found == images->maps.end()) {
            throw std::runtime_error("Could not find map '" + name.toStdString() + "'");
        }
        blocks.push_back(found->second);
    }
    for (const auto& pictogram : images->pictograms) {
        blocks.push_back(pictogram.second);
    }
    // The shared pointer points at the image vector but shares ownership of the whole bundle, so
    // the images are not copied and live as long as the device needs them.
    return std::make_unique<ImageDevice>(
        id, std::shared_ptr<const std::vector<LoadedImage>>(images, &images->images), blocks,
        nullptr);
}

} // namespace qov::cloud
