#pragma once

// A stored capture folder and its description as one LoadedImages: every frame (or the
// selected ones) as a record that loads on demand, and the colour maps and pictograms read
// at once. Names in a description that leave the folder are never opened; a frame's name must
// be one plain file name, and it is checked again when the frame is opened.

#include "core/exam/LoadCompressed.h"
#include "core/image/ImageMatch.h"
#include "core/patient/LoadedImages.h"
#include "gui/demo/CaptureMetadata.h"
#include "gui/patient/CinePackage.h"

#include <QDir>

#include <vector>

namespace qov::exam {
struct Capture;
} // namespace qov::exam

namespace qov::patient {

/// Every frame of every section. std::out_of_range for a frame whose stream has no
/// description; std::runtime_error "Failed to load <kind> '<id>' from <file>" for a colour
/// map or pictogram that is missing, empty or outside the folder.
LoadedImagesPtr loadCineImages(const QDir& dir, const CinePackage& package,
                               exam::LoadCompressed mode);

/// The frames whose (hardware id, time stamp) is in `selection`.
LoadedImagesPtr loadSelectedCineImages(const QDir& dir, const CinePackage& package,
                                       const std::vector<ImageMatch>& selection,
                                       exam::LoadCompressed mode);

LoadedImagesPtr loadCaptureImages(const QDir& dir, const demo::CaptureMetadata& metadata,
                                  exam::LoadCompressed mode);

/// The frames that the capture's contexts name.
LoadedImagesPtr loadCaptureSelection(const QDir& dir, const demo::CaptureMetadata& metadata,
                                     const exam::Capture& capture, exam::LoadCompressed mode);

} // namespace qov::patient
