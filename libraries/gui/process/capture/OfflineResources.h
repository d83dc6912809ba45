#pragma once

// The export's names for the capture-image factory: the factory is the rendering resources
// that the export hands on, and building a capture's images is the factory's work.

#include "gui/process/capture/CaptureImageFactory.h"

namespace qov::process {

using OfflineResources = CaptureImageFactory;

inline std::vector<CaptureImage>
captureImagesOfCapture(const OfflineResources& resources, const exam::Series& series,
                       const std::shared_ptr<const patient::LoadedImages>& loaded,
                       const HeaderDemographics& demographics, const QUuid& captureId) {
    return resources.captureImages(series, loaded, demographics, captureId);
}

} // namespace qov::process
