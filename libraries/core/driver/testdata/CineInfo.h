#pragma once

// "info.yml" of a test-data directory: the recorded sections, each with the description of
// its frames, its frame files and, for a recording of several streams, their descriptions.

#include "core/image/ImageInfo.h"
#include "core/inertial/InertialData.h"
#include "core/meta/Fields.h"
#include "core/prescan/NeedlePos.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::patient {

struct FileInfo {
    /// Relative to the test-data directory.
    std::string filename;
    std::uint32_t hardwareId = 0;
    std::uint64_t timestamp = 0;
    /// The key under which the frame finds its description; 0 when not given.
    boost::optional<std::uint32_t> streamId;
    boost::optional<NeedlePos> needle;
    std::vector<InertialData> inertial;
};

struct StreamInfoEntry {
    std::uint32_t streamId = 0;
    ImageInfo info;
};

struct StreamInfo {
    /// The id under which the section's own description is filed.
    std::uint32_t firstStreamId = 0;
    std::vector<StreamInfoEntry> other;
};

struct CineSection {
    std::vector<FileInfo> files;
    /// Its size gives the byte size of every frame file of the section.
    ImageInfo info;
    boost::optional<StreamInfo> streams;
};

struct CineInfo {
    std::vector<CineSection> sections;
};

inline auto qovFields(const FileInfo*) {
    using namespace meta;
    using R = FileInfo;
    return fields(field("filename", &R::filename).required(),
                  field("hardware id", &R::hardwareId).required(),
                  field("timestamp", &R::timestamp).required(), field("stream id", &R::streamId),
                  field("needle", &R::needle), field("inertial", &R::inertial));
}

inline auto qovFields(const StreamInfoEntry*) {
    using namespace meta;
    using R = StreamInfoEntry;
    return fields(field("stream id", &R::streamId).required(), field("info", &R::info).required());
}

inline auto qovFields(const StreamInfo*) {
    using namespace meta;
    using R = StreamInfo;
    return fields(field("first stream id", &R::firstStreamId).required(),
                  field("other", &R::other));
}

inline auto qovFields(const CineSection*) {
    using namespace meta;
    using R = CineSection;
    return fields(field("files", &R::files), field("info", &R::info).required(),
                  field("streams", &R::streams));
}

inline auto qovFields(const CineInfo*) {
    using namespace meta;
    return fields(field("sections", &CineInfo::sections));
}

} // namespace qov::patient
