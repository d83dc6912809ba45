#pragma once

// The frame files of a stored capture that a list of matches or a capture's contexts name.

#include "core/image/ImageMatch.h"
#include "gui/demo/CaptureMetadata.h"

#include <vector>

namespace qov {
class InfoMap;
} // namespace qov

namespace qov::exam {
struct Capture;
} // namespace qov::exam

namespace qov::patient {

/// The section's files whose (hardware id, time stamp) is in `matches`, in file order.
std::vector<const FileInfo*> selectFiles(const CineSection& section,
                                         const std::vector<ImageMatch>& matches);

/// The frames that the contexts of `capture` name, in frame order without repeats: per
/// context its range (both ends, and the frames of the context's image between them) or
/// its list of images. A stored reference whose id or time does not fit a match names no
/// frame.
std::vector<const demo::FileMetadata*>
selectCaptureFiles(const std::vector<demo::FileMetadata>& frames, const exam::Capture& capture,
                   const InfoMap& infos);

} // namespace qov::patient
