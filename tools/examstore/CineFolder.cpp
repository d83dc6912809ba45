/*
 * Adds frames to a folder and keeps a YAML description of them beside the frame files. storeFrames
 * starts from the description already there, or from the caller's identity in a new folder, writes
 * each frame not yet held and lists it under the section whose streams equal the frame's own. The
 * colour maps those streams name and the pictograms asked for are copied in next. The description
 * is written last, once it has proved to decode again, so an earlier failure leaves the former one
 * in place. A failed write throws; a map or pictogram that cannot be found is only logged and left
 * out.
 */
#include "tools/examstore/CineFolder.h"

#include "core/image/FrameTag.h"
#include "core/image/MapSettings.h"
#include "core/log/Log.h"
#include "core/metaqt/QtCodec.h"
#include "gui/process/overlay/CaptureTexts.h"
#include "tools/examstore/PlainName.h"
#include "tools/examstore/PrivateFiles.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

namespace qov::examstore {

const char* const cineDescription = "cine.yml";

namespace {

// savePrivate returns something that tests true when the write failed. It becomes an exception
// here, so storing stops at the first file that cannot be written.
void writeFile(const QDir& dir, const QString& name, const char* data, qint64 size) {
    if (const WriteError error = savePrivate(dir.filePath(name), data, size)) {
        throw std::runtime_error("Could not write '" + dir.filePath(name).toStdString() +
                                 "': " + error->toStdString());
    }
}

void writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
    writeFile(dir, name, bytes.constData(), bytes.size());
}

// The name doubles as the frame's identity: stream 1, hardware id 7 and time 300 give
// "s1-f7-t300.frame", and a second image with the same three values counts as the same frame.
QString frameName(const Image& image) {
    return QStringLiteral("s%1-f%2-t%3.frame")
        .arg(image.streamId())
        .arg(image.hardwareId())
        .arg(image.time());
}

std::vector<demo::StreamMetadata> streamsOf(const InfoMap& map) {
    std::vector<demo::StreamMetadata> streams;
    for (const auto& [id, info] : map) {
        streams.push_back({id, info});
    }
    return streams;
}

bool sameStreams(const std::vector<demo::StreamMetadata>& a,
                 const std::vector<demo::StreamMetadata>& b) {
    // Compares position by position and also needs equal lengths, so a section with one stream
    // more does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.streamId == y.streamId && x.info == y.info;
    });
}

/// The section whose streams are the frame's description, added when there is none.
demo::SectionMetadata& sectionFor(demo::CaptureMetadata& description, const InfoMap& map) {
    std::vector<demo::StreamMetadata> streams = streamsOf(map);
    for (demo::SectionMetadata& section : description.sections) {
        if (sameStreams(section.streams, streams)) {
            return section;
        }
    }
    // The new section starts without files. Use the returned reference at once, as storeFrames
    // does, because adding another section may move the existing ones.
    description.sections.push_back({{}, std::move(streams)});
    return description.sections.back();
}

void addMaps(const QDir& dir, demo::CaptureMetadata& description) {
    for (const demo::SectionMetadata& section : description.sections) {
        for (const demo::StreamMetadata& stream : section.streams) {
            if (!stream.info.map || stream.info.map->mapId.empty()) {
                continue;
            }
            const std::string& id = stream.info.map->mapId;
            // Streams and sections can share a map, and an earlier call may have stored it
            // already; the first copy is kept.
            if (std::any_of(description.maps.begin(), description.maps.end(),
                            [&](const demo::MapMetadata& map) { return map.id == id; })) {
                continue;
            }
            const boost::optional<std::string> path = colorMapPath(id);
            // Without a path the file is never opened. An unknown id, an unreadable file and an
            // empty one all end as empty bytes and are treated alike.
            QFile source(path ? QString::fromStdString(*path) : QString());
            const QByteArray bytes =
                path && source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
            if (bytes.isEmpty()) {
                // The loader refuses a listed map without bytes: an unknown map stays unlisted.
                QOV_LOG(warn) << "No colour map '" << id << "' to store with the cine";
                continue;
            }
            // Separators are replaced so that the file lands directly in `dir`: "b/1.png" becomes
            // "map-b_1.png". The description keeps the id unchanged next to the file name.
            std::string file = "map-" + id;
            std::replace(file.begin(), file.end(), '/', '_');
            std::replace(file.begin(), file.end(), '\\', '_');
            writeFile(dir, QString::fromStdString(file), bytes);
            description.maps.push_back({id, file});
        }
    }
}

void addPictograms(const QDir& dir, demo::CaptureMetadata& description,
                   const std::vector<QString>& names) {
    for (const QString& name : names) {
        if (std::any_of(description.pictograms.begin(), description.pictograms.end(),
                        [&](const demo::PictogramMetadata& p) { return p.id == name; })) {
            continue;
        }
        const QString file = QStringLiteral("pictogram-") + name + QStringLiteral(".svg");
        QByteArray bytes;
        try {
            // The name is checked before it is looked up or used as a file name. A refused name
            // gives empty bytes, just like a drawing that is not found.
            bytes = plainName(file) ? process::pictogramBytes(process::PictogramMap(), name)
                                    : QByteArray();
        } catch (const std::exception&) {
            // No drawing of that name: the capture pictures fall back to the embedded ones.
        }
        if (bytes.isEmpty()) {
            QOV_LOG(warn) << "No pictogram '" << name.toStdString() << "' to store with the cine";
            continue;
        }
        writeFile(dir, file, bytes);
        description.pictograms.push_back({name, file});
    }
}

} // namespace

void storeFrames(const QDir& dir, const demo::CaptureMetadata& identity,
                 const std::vector<Image>& images, const std::vector<QString>& pictograms) {
    demo::CaptureMetadata description;
    if (QFile::exists(dir.filePath(QString::fromLatin1(cineDescription)))) {
        description = readDescription(dir);
    } else {
        description = identity;
        // These lists name files, and a new folder holds none yet; they are filled again below as
        // files are written.
        description.sections.clear();
        description.maps.clear();
        description.pictograms.clear();
    }
    // Seeded with the frames already described, so the failed insert below skips both frames from
    // earlier calls and repeats within `images`.
    std::set<std::string> held;
    for (const demo::SectionMetadata& section : description.sections) {
        for (const demo::FileMetadata& file : section.files) {
            held.insert(file.filename);
        }
    }
    for (const Image& image : images) {
        // The file entry refers to its stream by id, so the section must describe that stream.
        // This is checked before the frame is written.
        if (!image.infoMap() || image.infoMap()->find(image.streamId()) == image.infoMap()->end()) {
            throw std::runtime_error("A frame without the description of its stream " +
                                     std::to_string(image.streamId()));
        }
        const QString name = frameName(image);
        if (!held.insert(name.toStdString()).second) {
            continue;
        }
        writeFile(dir, name, reinterpret_cast<const char*>(image.data()),
                  static_cast<qint64>(image.size()));
        demo::FileMetadata file;
        file.filename = name.toStdString();
        file.hardwareId = image.hardwareId();
        file.timestamp = image.time();
        file.streamId = image.streamId();
        // A frame without a tag is stored all the same, with `needle` and `inertial` left as a new
        // entry has them.
        if (image.tag()) {
            file.needle = image.tag()->needle;
            file.inertial = image.tag()->inertial;
        }
        sectionFor(description, *image.infoMap()).files.push_back(std::move(file));
    }
    // Has to follow the loop over the images, because it finds the maps by walking the sections
    // filled there.
    addMaps(dir, description);
    addPictograms(dir, description, pictograms);
    YAML::Node node;
    meta::encodeRecord(node, description, nullptr);
    try {
        // A stream description outside the reader's limits would leave the cine unreadable.
        demo::CaptureMetadata reread;
        // Only whether this throws matters; the decoded copy is dropped.
        meta::decodeRecord(reread, node, nullptr);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The frames' description would not read back: ") +
                                 e.what());
    }
    YAML::Emitter emitter;
    emitter << node;
    if (!emitter.good()) {
        throw std::runtime_error("Could not write '" +
                                 dir.filePath(QString::fromLatin1(cineDescription)).toStdString() +
                                 "': " + emitter.GetLastError());
    }
    QByteArray text(emitter.c_str(), static_cast<int>(emitter.size()));
    text.append('\n');
    writeFile(dir, QString::fromLatin1(cineDescription), text);
}

demo::CaptureMetadata readDescription(const QDir& dir) {
    const QString path = dir.filePath(QString::fromLatin1(cineDescription));
    demo::CaptureMetadata description;
    try {
        // A missing file, broken YAML and a record that does not decode all surface as one
        // runtime_error that names the path.
        meta::decodeRecord(description, YAML::LoadFile(path.toStdString()), nullptr);
    } catch (const std::exception& e) {
        throw std::runtime_error("Could not read the cine description '" + path.toStdString() +
                                 "': " + e.what());
    }
    return description;
}

} // namespace qov::examstore
