#pragma once

// DICOM files of exported captures: one Ultrasound (one image) or Ultrasound Multi-frame
// (several) file of 8-bit RGB pictures, drawn as the export queue draws them, with the
// patient and study of the series, the regions a viewer measures on and the kind of
// examination.

#include "gui/file/IDicomWriter.h"

#include <QDateTime>
#include <QUuid>

#include <string>

namespace qov::file {

class DicomWriter : public IDicomWriter {
public:
    explicit DicomWriter(RenderImage render = renderForExport);

    /// One step per image.
    std::int64_t countSteps(const std::vector<process::CaptureImage>& images,
                            const QSize& exportSize) override;
    /// Keeps the series, the study's time and the DICOM image type the series' application
    /// declares.
    void prepare(const dicom::ExportInfo& info, int seriesIndex) override;
    /// Written to a temporary file beside `path` and renamed over it; throws
    /// std::runtime_error with the toolkit's status text when it cannot be written.
    void write(const exam::Capture& capture, const dicom::ExportInfo& info, int captureIndex,
               const std::vector<process::CaptureImage>& images, const QSize& exportSize,
               const QString& path, const process::OverlayChoices& choices,
               const process::HeaderDemographics& demographicsFields, bool clean,
               const Progress& progress) override;

    /// "2.25." followed by the identifier as one decimal number.
    static std::string uidOf(const QUuid& id);
    /// The identifier of a capture's clean file, derived from the capture's.
    static QUuid cleanIdOf(const QUuid& captureId);

private:
    RenderImage render_;
    exam::Series series_;
    QDateTime studyTime_; ///< when the exam began
    int seriesIndex_ = 0;
    std::string examination_; ///< the application's DICOM image type; empty for none
};

} // namespace qov::file
