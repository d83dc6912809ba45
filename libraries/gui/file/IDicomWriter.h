#pragma once

// Writes the DICOM file of one exported capture; the export queue drives it on its worker.

#include "gui/file/ExportTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qov::file {

class IDicomWriter {
public:
    using Progress = std::function<void(long long done, long long total)>;

    virtual ~IDicomWriter() = default;
    /// How many progress steps one `write` of these images reports.
    virtual std::int64_t countSteps(const std::vector<process::CaptureImage>& images,
                                    const QSize& exportSize) = 0;
    /// Once per request, before its writes.
    virtual void prepare(const dicom::ExportInfo& info, int seriesIndex) = 0;
    /// Writes one file at `path`; failures throw std::runtime_error.
    virtual void write(const exam::Capture& capture, const dicom::ExportInfo& info,
                       int captureIndex, const std::vector<process::CaptureImage>& images,
                       const QSize& exportSize, const QString& path,
                       const process::OverlayChoices& choices,
                       const process::HeaderDemographics& demographicsFields, bool clean,
                       const Progress& progress) = 0;
};

} // namespace qov::file
