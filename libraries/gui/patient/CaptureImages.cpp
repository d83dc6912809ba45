/*
 * Turns the description of a capture folder into a LoadedImages object. For each section, mapsOf
 * gathers the stream descriptions and a Builder adds one record per frame, whose loader opens the
 * file only when the image is wanted. Builder::finish then reads the colour maps and pictograms
 * immediately and hands everything over, so it must be the last call on a Builder. The four public
 * functions differ in the kind of description they take and in which frames they pick.
 */
#include "gui/patient/CaptureImages.h"

#include "core/exam/Capture.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "gui/patient/SelectFiles.h"
#include "gui/patient/StoredImage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <stdexcept>
#include <string>

namespace qov::patient {

namespace {

/// The descriptions of one section's streams: as given to the records (cleared compression
/// when decoding) and as stored (to pick each frame's reader).
struct SectionMaps {
    // Shared by the records of all frames in the section, so the descriptions exist once and live
    // as long as any record needs them.
    std::shared_ptr<InfoMap> info = std::make_shared<InfoMap>();
    std::map<std::uint32_t, CompressionType> compression;

    // When decoding, the record's description says `none`, since its data will be uncompressed by
    // then, while `compression` keeps the stored kind for the reader. A repeated id overwrites the
    // earlier entry in both maps.
    void put(std::uint32_t id, const ImageInfo& description, exam::LoadCompressed mode) {
        ImageInfo copy = description;
        if (mode == exam::LoadCompressed::decode) {
            copy.compression = CompressionType::none;
        }
        (*info)[id] = std::move(copy);
        compression[id] = description.compression;
    }
};

SectionMaps mapsOf(const CineSection& section, exam::LoadCompressed mode) {
    SectionMaps maps;
    if (section.streams) {
        maps.put(section.streams->firstStreamId, section.info, mode);
        for (const StreamInfoEntry& entry : section.streams->other) {
            maps.put(entry.streamId, entry.info, mode);
        }
    } else {
        // Frames without a stream id are looked up under 0, so the section's only description has
        // to be filed there.
        maps.put(0, section.info, mode);
    }
    return maps;
}

SectionMaps mapsOf(const demo::SectionMetadata& section, exam::LoadCompressed mode) {
    SectionMaps maps;
    // There is no fallback to 0 here: a frame without a stream id needs a stream that is listed as
    // 0.
    for (const demo::StreamMetadata& stream : section.streams) {
        maps.put(stream.streamId, stream.info, mode);
    }
    return maps;
}

/// A relative name without ".." that, links followed, stays inside the folder.
bool insideFolder(const QDir& dir, const QString& name) {
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char(':'))) {
        return false;
    }
    // Splits at both kinds of slash on every platform and compares whole parts, so "a\..\b" is
    // refused while "a..b" is accepted.
    const auto parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral(".."))) {
        return false;
    }
    const QFileInfo target(dir.absoluteFilePath(name));
    // A file that does not exist has no canonical path to compare. It passes here, and the caller
    // reports it when opening fails.
    if (!target.exists()) {
        return true;
    }
    const QString root = QFileInfo(dir.absolutePath()).canonicalFilePath();
    const QString path = target.canonicalFilePath();
    // The added slash makes the match end at a folder boundary: without it, "/data/cap10/x" would
    // count as being inside "/data/cap1".
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

/// One plain name of a file in the folder itself: no separator, no "." or "..", no NUL, not
/// absolute nor a resource. Only such a name keeps meaning the same file until it is opened.
bool plainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && !name.startsWith(QLatin1Char(':')) &&
           !QDir::isAbsolutePath(name);
}

/// A NUL in a crafted name would cut the message short.
[[noreturn]] void throwMissing(QString path, std::uint32_t id, std::uint64_t time) {
    path.replace(QChar(0), QStringLiteral("\\0"));
    throw std::runtime_error("Missing image file at '" + path.toStdString() + "'" + " for image " +
                             std::to_string(id) + " at " + std::to_string(time) + "ns");
}

// The stream id comes in with its default already applied, so the tag and the description lookup
// agree on it.
std::shared_ptr<const FrameTag> tagOf(const FileInfo& file, std::uint32_t streamId) {
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = streamId;
    tag->timestamp = file.timestamp;
    tag->needle = file.needle;
    tag->inertial = file.inertial;
    return tag;
}

// Collects the frame records of one load. It keeps its own copy of the folder and is used up by
// finish, which moves the records out.
class Builder {
public:
    Builder(const QDir& dir, exam::LoadCompressed mode) : dir_(dir), mode_(mode) {}

    void addFrame(const FileInfo& file, const SectionMaps& maps, CompressionType compression) {
        const QString name = QString::fromStdString(file.filename);
        const QString path = dir_.absoluteFilePath(name);
        const std::uint32_t streamId = file.streamId.value_or(0);
        auto tag = tagOf(file, streamId);
        // Throws for a stream without a description, before any record is added, and so ends the
        // whole load.
        const ImageInfo& description = maps.info->at(streamId);
        // Decides which size the record reports: the file's size on disk if the data stays
        // compressed in memory, otherwise the size worked out from the description. A file stored
        // uncompressed takes the second way in either mode.
        const bool asStored =
            mode_ != exam::LoadCompressed::decode && compression != CompressionType::none;
        // Both checks are needed: a plain name may still be a link that leads out of the folder,
        // which only insideFolder notices.
        if (!plainName(name) || !insideFolder(dir_, name)) {
            // Never opened nor asked for its size: it loads as a missing file.
            auto missing = [path](const ImageInfo&, std::uint32_t id,
                                  std::uint64_t time) -> std::shared_ptr<const DataBlock> {
                throwMissing(path, id, time);
            };
            images_.emplace_back(asStored ? 0 : frameBytes(description), std::move(tag),
                                 file.hardwareId, maps.info, std::move(missing));
            return;
        }
        const std::uint64_t size =
            asStored ? static_cast<std::uint64_t>(QFileInfo(path).size()) : frameBytes(description);
        // The file may have been missing while listed: it is checked again where it is opened.
        auto loader = [dir = dir_, name, path, mode = mode_,
                       compression](const ImageInfo& d, std::uint32_t id,
                                    std::uint64_t time) -> std::shared_ptr<const DataBlock> {
            QFile frame(path);
            // The folder check is repeated because the file may have appeared, or been replaced by
            // a link, since the record was made.
            if (!insideFolder(dir, name) || !frame.exists()) {
                throwMissing(path, id, time);
            }
            // The file exists but cannot be opened, for example for lack of read permission, which
            // gets a message of its own.
            if (!frame.open(QIODevice::ReadOnly)) {
                throw std::runtime_error("Unable to open file at '" + path.toStdString() + "'" +
                                         " for image " + std::to_string(id) + " at " +
                                         std::to_string(time) + "ns");
            }
            return readStoredImage(frame, d, mode, compression, id, time);
        };
        images_.emplace_back(size, std::move(tag), file.hardwareId, maps.info, std::move(loader));
    }

    void addFrame(const FileInfo& file, const SectionMaps& maps) {
        addFrame(file, maps, maps.compression.at(file.streamId.value_or(0)));
    }

    template <typename Maps, typename Pictograms>
    LoadedImagesPtr finish(const Maps& maps, const Pictograms& pictograms,
                           NamedOptionalText probe) {
        std::map<QString, QByteArray> mapBytes;
        for (const auto& map : maps) {
            // A map without a file name is read from a file named like its id.
            const std::string file = map.filename.value_or(map.id);
            readSide(mapBytes, "map", QString::fromStdString(map.id), QString::fromStdString(file));
        }
        std::map<QString, QByteArray> pictogramBytes;
        for (const auto& pictogram : pictograms) {
            readSide(pictogramBytes, "pictogram", pictogram.id, pictogram.filename);
        }
        return std::make_shared<const LoadedImages>(std::move(probe), std::move(images_),
                                                    std::move(mapBytes), std::move(pictogramBytes));
    }

private:
    // A name outside the folder, a file that cannot be opened and an empty file all leave `bytes`
    // empty and end in the same error. Unlike frames, these files may lie in a subfolder, as only
    // insideFolder is asked. A repeated key keeps the last file read.
    void readSide(std::map<QString, QByteArray>& into, const char* kind, const QString& key,
                  const QString& name) const {
        QByteArray bytes;
        if (insideFolder(dir_, name)) {
            QFile file(dir_.absoluteFilePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
            }
        }
        if (bytes.isEmpty()) {
            throw std::runtime_error(std::string("Failed to load ") + kind + " '" +
                                     key.toStdString() + "' from " + name.toStdString());
        }
        into[key] = std::move(bytes);
    }

    QDir dir_;
    exam::LoadCompressed mode_;
    std::vector<LoadedImage> images_;
};

NamedOptionalText probeOf(const demo::CaptureMetadata& metadata) {
    return NamedOptionalText(metadata.probeModel, metadata.probeSerial, metadata.probeAdapter);
}

} // namespace

LoadedImagesPtr loadCineImages(const QDir& dir, const CinePackage& package,
                               exam::LoadCompressed mode) {
    Builder builder(dir, mode);
    for (const CineSection& section : package.sections) {
        const SectionMaps maps = mapsOf(section, mode);
        for (const FileInfo& file : section.files) {
            builder.addFrame(file, maps);
        }
    }
    return builder.finish(package.maps, package.pictograms, NamedOptionalText());
}

LoadedImagesPtr loadSelectedCineImages(const QDir& dir, const CinePackage& package,
                                       const std::vector<ImageMatch>& selection,
                                       exam::LoadCompressed mode) {
    Builder builder(dir, mode);
    for (const CineSection& section : package.sections) {
        // The pointers refer to entries of the package's own section, so they are valid only while
        // the package lives.
        const auto files = selectFiles(section, selection);
        if (files.empty()) {
            continue;
        }
        const SectionMaps maps = mapsOf(section, mode);
        for (const FileInfo* file : files) {
            builder.addFrame(*file, maps);
        }
    }
    // Colour maps and pictograms are loaded in full even if the selection matched no frame, so a
    // missing one still fails the load.
    return builder.finish(package.maps, package.pictograms, NamedOptionalText());
}

LoadedImagesPtr loadCaptureImages(const QDir& dir, const demo::CaptureMetadata& metadata,
                                  exam::LoadCompressed mode) {
    Builder builder(dir, mode);
    for (const demo::SectionMetadata& section : metadata.sections) {
        const SectionMaps maps = mapsOf(section, mode);
        for (const demo::FileMetadata& file : section.files) {
            builder.addFrame(file, maps);
        }
    }
    return builder.finish(metadata.maps, metadata.pictograms, probeOf(metadata));
}

LoadedImagesPtr loadCaptureSelection(const QDir& dir, const demo::CaptureMetadata& metadata,
                                     const exam::Capture& capture, exam::LoadCompressed mode) {
    Builder builder(dir, mode);
    for (const demo::SectionMetadata& section : metadata.sections) {
        // Built before the selection is made, because selectCaptureFiles needs the stream
        // descriptions too.
        const SectionMaps maps = mapsOf(section, mode);
        for (const demo::FileMetadata* file :
             selectCaptureFiles(section.files, capture, *maps.info)) {
            // A stream id with no recorded compression is treated as uncompressed here, where the
            // two-argument addFrame would throw. The frame still needs a description, which the
            // called overload looks up.
            const auto found = maps.compression.find(file->streamId.value_or(0));
            builder.addFrame(*file, maps,
                             found == maps.compression.end() ? CompressionType::none
                                                             : found->second);
        }
    }
    return builder.finish(metadata.maps, metadata.pictograms, probeOf(metadata));
}

} // namespace qov::patient
