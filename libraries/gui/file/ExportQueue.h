#pragma once

// Writes exported captures (stills, AVI cines, DICOM files) and raw data copies below the
// export folder, one request at a time on a worker thread. Each request reports progress
// and exactly one result through the functions that travel with it.

#include "gui/file/ExportTypes.h"
#include "gui/file/IDicomWriter.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace qov::file {

class ExportQueue : public QObject {
    Q_OBJECT
public:
    explicit ExportQueue(std::unique_ptr<IDicomWriter> writer, QObject* parent = nullptr);
    /// Draws images with `render` in place of the application's drawing.
    ExportQueue(std::unique_ptr<IDicomWriter> writer, RenderImage render,
                QObject* parent = nullptr);
    /// Lets the queued requests finish first.
    ~ExportQueue() override;

    /// The platform's pictures folder (the home folder without one) + "Quorvel Export".
    static QString exportFolder();

    /// Set by whoever queued the requests carrying it: those not begun are dropped unrun, and
    /// none of them reports anything more (a write under way runs to its end).
    using Dropped = std::shared_ptr<const std::atomic<bool>>;
    /// `queueDicomExport`, dropped once `dropped` is set.
    void queueDroppableDicomExport(qov::file::CaptureImagesPtr captureImagesPtr,
                                   qov::dicom::ExportInfo info,
                                   qov::process::OverlayChoices choices,
                                   qov::process::HeaderDemographics demographicsFields,
                                   QString location, QSize exportSize, bool exportCleanImage,
                                   qov::upload::CallbackPtr callback,
                                   qov::upload::ProgressCallbackPtr progress, Dropped dropped);

public slots:
    void queueExport(qov::file::CaptureImagesPtr captureImagesPtr,
                     qov::process::OverlayChoices choices,
                     qov::process::HeaderDemographics demographicsFields, QString location,
                     QSize exportSize, int quality, bool exportCleanImage,
                     qov::process::ExportFormat format, qov::upload::CallbackPtr callback,
                     qov::upload::ProgressCallbackPtr progress);
    void queueDicomExport(qov::file::CaptureImagesPtr captureImagesPtr, qov::dicom::ExportInfo info,
                          qov::process::OverlayChoices choices,
                          qov::process::HeaderDemographics demographicsFields, QString location,
                          QSize exportSize, bool exportCleanImage,
                          qov::upload::CallbackPtr callback,
                          qov::upload::ProgressCallbackPtr progress);
    void queueRaw(QString source, QString location, qov::upload::CallbackPtr callback);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::file
