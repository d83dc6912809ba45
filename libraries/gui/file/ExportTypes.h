#pragma once

// The values that travel with export requests, and how an exported image is drawn.

#include "core/enums/types/ProcessEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "gui/file/ExportInfo.h"
#include "gui/process/capture/CaptureImageFactory.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/upload/Callbacks.h"

#include <QImage>
#include <QMetaType>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace qov::file {

/// The images of one capture in time order, shared read-only between threads.
using CaptureImagesPtr = std::shared_ptr<const std::vector<process::CaptureImage>>;

/// Draws one image at the export size with the pass's overlays, under the demographics
/// header when asked.
using RenderImage = std::function<QImage(const process::CaptureImage& image, const QSize& size,
                                         const process::OverlayChoices& choices, bool withHeader)>;

/// Registers the types of the export's signals and slots for queued connections; once per
/// process, from any thread.
void registerExportTypes();

/// The application's drawing: letterboxed to the full size on black.
QImage renderForExport(const process::CaptureImage& image, const QSize& size,
                       const process::OverlayChoices& choices, bool withHeader);

} // namespace qov::file

Q_DECLARE_METATYPE(qov::file::CaptureImagesPtr)
Q_DECLARE_METATYPE(qov::dicom::ExportInfo)
Q_DECLARE_METATYPE(qov::upload::CallbackPtr)
Q_DECLARE_METATYPE(qov::upload::ProgressCallbackPtr)
Q_DECLARE_METATYPE(qov::process::OverlayChoices)
Q_DECLARE_METATYPE(qov::process::HeaderDemographics)
