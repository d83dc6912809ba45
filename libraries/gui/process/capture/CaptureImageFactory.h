#pragma once

// Turns a stored capture and its loaded frames into capture images: one for a still, one per
// replayed frame of a cine. No GL work happens here; the images render later.

#include "core/exam/Exam.h"
#include "core/patient/LoadedImages.h"
#include "core/probe/Probe.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/process/overlay/Painters.h"

#include <QString>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <memory>
#include <vector>

namespace qov::process {

class Offline;

using HeaderDemographics = QFlags<HeaderDemographic>;

class CaptureImageFactory {
public:
    /// Probe definitions and model entries come from the embedded resource tree, which the
    /// application must have registered.
    CaptureImageFactory(const QString& orientationMarkerFile, const QString& probeMarkerFile);

    std::vector<CaptureImage>
    captureImages(const exam::Series& series,
                  const std::shared_ptr<const patient::LoadedImages>& loaded,
                  const HeaderDemographics& demographics, const QUuid& captureId) const;

    CaptureImage captureImage(const exam::Exam& exam,
                              const std::shared_ptr<const patient::LoadedImages>& loaded,
                              const QUuid& sessionId, const QUuid& captureId) const;

private:
    std::shared_ptr<Offline> offline_;
    QString orientationMarkerFile_;
    QString probeMarkerFile_;
};

} // namespace qov::process
