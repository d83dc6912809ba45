#pragma once

// The image bundle of a cine as one read-only, seekable stream that materialises an image
// only while the read position is inside it.

#include "core/image/LoadedImage.h"
#include "core/patient/LoadedImages.h"
#include "gui/cloud/transfer/UploadBuffer.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

namespace qov::cloud {

/// "---{id}---", 44 bytes.
QByteArray imageSeparator(const QUuid& id);

class ImageDevice : public QIODevice {
public:
    /// Throws "Image bundle of cine <id> is too large to upload" when an image's recorded
    /// size or the whole bundle does not fit in a signed 64-bit count.
    ImageDevice(const QUuid& id, std::shared_ptr<const std::vector<LoadedImage>> images,
                const std::vector<QByteArray>& blocks, QObject* parent);
    ~ImageDevice() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return total_; }

    /// How many pieces hold materialised bytes now.
    int heldPieces() const { return held_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void releasePiece(std::size_t index);

    std::vector<std::unique_ptr<Buffer>> pieces_;
    std::vector<bool> touched_;
    qint64 total_ = 0;
    // The first piece the last read touched, its start offset, and the last touched.
    std::size_t cursor_ = 0;
    qint64 cursorStart_ = 0;
    std::size_t lastTouched_ = 0;
    int held_ = 0;
};

/// The distinct colour map ids the images name, in order of first use.
QStringList imageMapNames(const std::vector<LoadedImage>& images);

/// The bundle device of a cine: images, then their colour maps, then the pictograms.
/// Throws "Could not find map '<name>'" for a map missing from the map table, "No images
/// for capture <id>" for a null bundle, and as the device does for a bundle too large.
std::unique_ptr<QIODevice> makeImageDevice(const QUuid& id, patient::LoadedImagesPtr images);

} // namespace qov::cloud
