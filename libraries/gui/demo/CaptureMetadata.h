#pragma once

// The description stored with a demo capture: where it came from and the frame files and
// stream descriptions of its sections. File names in it come from outside; whoever opens
// them checks them against their root first.

#include "core/driver/testdata/CineInfo.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <string>
#include <vector>

namespace qov::demo {

/// A frame file; an absent stream id reads as 0.
using FileMetadata = patient::FileInfo;
using StreamMetadata = patient::StreamInfoEntry;

struct SectionMetadata {
    std::vector<FileMetadata> files;
    std::vector<StreamMetadata> streams;
};

struct MapMetadata {
    std::string id;
    boost::optional<std::string> filename;
};

struct PictogramMetadata {
    QString id;
    QString filename;
};

struct CaptureMetadata {
    QUuid id;
    QDateTime dateTime;
    QUuid examId;
    QString probeSerial;
    QString probeModel;
    boost::optional<QString> probeAdapter;
    std::vector<SectionMetadata> sections;
    std::vector<MapMetadata> maps;
    std::vector<PictogramMetadata> pictograms;
};

inline auto qovFields(const SectionMetadata*) {
    using namespace meta;
    return fields(field("files", &SectionMetadata::files),
                  field("streams", &SectionMetadata::streams));
}

inline auto qovFields(const MapMetadata*) {
    using namespace meta;
    return fields(field("id", &MapMetadata::id).required(),
                  field("filename", &MapMetadata::filename));
}

inline auto qovFields(const PictogramMetadata*) {
    using namespace meta;
    return fields(field("id", &PictogramMetadata::id).required(),
                  field("filename", &PictogramMetadata::filename).required());
}

inline auto qovFields(const CaptureMetadata*) {
    using namespace meta;
    using C = CaptureMetadata;
    return fields(field("id", &C::id).required(), field("date and time", &C::dateTime).required(),
                  field("exam id", &C::examId).required(),
                  field("probe serial", &C::probeSerial).required(),
                  field("probe model", &C::probeModel).required(),
                  field("probe adapter", &C::probeAdapter), field("sections", &C::sections),
                  field("maps", &C::maps), field("pictograms", &C::pictograms));
}

/// The stream id a frame file names, 0 when it names none.
inline std::uint32_t streamIdOf(const FileMetadata& file) {
    return file.streamId.value_or(0);
}

} // namespace qov::demo
