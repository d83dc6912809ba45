#pragma once

// One stored cine as a capture folder: a file per frame (the frame's bytes as they came),
// the colour maps and pictograms the frames need, and the folder's description, which the
// library's capture loaders read back.

#include "core/image/Image.h"
#include "gui/demo/CaptureMetadata.h"

#include <QDir>
#include <QString>

#include <vector>

namespace qov::examstore {

/// The description's file name inside a cine folder.
extern const char* const cineDescription;

/// Adds the frames that the folder does not hold yet (by stream, frame id and time), the
/// colour maps their descriptions name and the pictograms by name, then rewrites the
/// description; each file owner-only. The folder exists; a folder without a description
/// takes `identity` (ids, time and probe) for it. Throws std::runtime_error when a file
/// cannot be written.
void storeFrames(const QDir& dir, const demo::CaptureMetadata& identity,
                 const std::vector<Image>& images, const std::vector<QString>& pictograms);

/// The folder's description; std::runtime_error when it is missing or damaged.
demo::CaptureMetadata readDescription(const QDir& dir);

} // namespace qov::examstore
