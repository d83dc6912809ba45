#pragma once

// A store's answer for one capture turned into its capture images, as the export and the
// DICOM upload both need it: the store's error, an answer that is not one capture's images,
// or a failing build all end in one message instead of images.

#include "core/patient/IStorage.h"
#include "gui/process/capture/CaptureImageFactory.h"

#include <QUuid>

#include <functional>
#include <vector>

namespace qov::process {

/// Builds the images of one capture from what the store loaded.
using BuildImages = std::function<std::vector<CaptureImage>(
    const exam::Series& series, const patient::LoadedImagesPtr& loaded,
    const HeaderDemographics& demographics, const QUuid& captureId)>;

struct LoadedCapture {
    std::vector<CaptureImage> images;
    /// Why there are no images; empty when `build` gave them.
    patient::MaybeError problem;
};

/// `build` over the one bundle of `loaded`, unless the store reported `error` or did not
/// answer with exactly one bundle. What `build` throws becomes the problem.
LoadedCapture buildLoadedCapture(const BuildImages& build, const exam::Series& series,
                                 const patient::MaybeError& error,
                                 const std::vector<patient::LoadedImagesPtr>& loaded,
                                 const HeaderDemographics& demographics, const QUuid& captureId);

} // namespace qov::process
