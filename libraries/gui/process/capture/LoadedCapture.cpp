/*
 * Passes a store's answer to the build function and folds each failure it handles into one
 * message, so a result has either a problem or the built images.
 */
#include "gui/process/capture/LoadedCapture.h"

#include <exception>

namespace qov::process {

LoadedCapture buildLoadedCapture(const BuildImages& build, const exam::Series& series,
                                 const patient::MaybeError& error,
                                 const std::vector<patient::LoadedImagesPtr>& loaded,
                                 const HeaderDemographics& demographics, const QUuid& captureId) {
    LoadedCapture result{{}, error};
    // The size is tested before front(), which is undefined on an empty list.
    if (!result.problem && (loaded.size() != 1 || !loaded.front())) {
        result.problem =
            QStringLiteral("Expected the images of one capture, got %1").arg(loaded.size());
    }
    if (!result.problem) {
        try {
            // When the build throws, this assignment does not happen and the images stay empty.
            result.images = build(series, loaded.front(), demographics, captureId);
        } catch (const std::exception& e) {
            result.problem = QString::fromUtf8(e.what());
        }
    }
    return result;
}

} // namespace qov::process
