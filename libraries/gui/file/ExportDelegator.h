#pragma once

// Turns "export these exams to media in this format" into export queue requests: one export
// item per exam, one folder per series, one request per capture and per raw data file, and
// the queue's results back as item progress, success and failure.

#include "core/exam/ExamMetaTypes.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/file/ExportTypes.h"
#include "gui/process/capture/LoadedCapture.h"
#include "gui/process/capture/OfflineResources.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov::file {

class ExportDelegator : public QObject {
    Q_OBJECT
public:
    /// Builds the images of one capture from what the store loaded.
    using BuildImages = process::BuildImages;

    ExportDelegator(const PropertyQt<bool>& exportCleanImage,
                    std::shared_ptr<const FunctionQueue> functionQueue, patient::IStorage* storage,
                    std::shared_ptr<process::OfflineResources> resources,
                    process::OverlayChoices choices, process::HeaderDemographics demographics,
                    QObject* parent = nullptr);
    /// Builds images with `build` in place of the rendering resources.
    ExportDelegator(const PropertyQt<bool>& exportCleanImage,
                    std::shared_ptr<const FunctionQueue> functionQueue, patient::IStorage* storage,
                    BuildImages build, process::OverlayChoices choices,
                    process::HeaderDemographics demographics, QObject* parent = nullptr);
    ~ExportDelegator() override;

signals:
    void queueExport(qov::file::CaptureImagesPtr captureImagesPtr,
                     qov::process::OverlayChoices choices,
                     qov::process::HeaderDemographics demographicFields, QString location,
                     QSize exportSize, int quality, bool exportCleanImage,
                     qov::process::ExportFormat format, qov::upload::CallbackPtr callback,
                     qov::upload::ProgressCallbackPtr progress);
    void queueDicomExport(qov::file::CaptureImagesPtr captureImagesPtr, qov::dicom::ExportInfo info,
                          qov::process::OverlayChoices choices,
                          qov::process::HeaderDemographics demographicsFields, QString location,
                          QSize exportSize, bool exportCleanImage,
                          qov::upload::CallbackPtr callback,
                          qov::upload::ProgressCallbackPtr progress);
    void queueRaw(QString source, QString destination, qov::upload::CallbackPtr callback);
    void addUploadItem(QUuid uploadID, qov::ExamPtr examPtr, qov::process::ExportFormat format);
    void progress(QUuid uploadID, QUuid examID, QUuid cineID, qlonglong bytesSent,
                  qlonglong totalBytes);
    void succeeded(QUuid uploadID, QUuid examID, QUuid captureID);
    void failed(QUuid uploadID, QUuid examID, QUuid captureID);
    /// The export was asked for: until `transferEnded` it reads the exam from the store.
    void transferBegun(QUuid uploadID, QUuid examID);
    /// Every file of the export has its result.
    void transferEnded(QUuid uploadID, QUuid examID);

public slots:
    void onRetryExport(qov::ExamPtr examPtr, qov::process::ExportFormat format);
    void mediaExport(std::vector<qov::ExamPtr> exams, qov::process::ExportFormat format);
    void setOverlayOptions(qov::process::OverlayChoices options);
    void setDemographicFields(qov::process::HeaderDemographics demographicFields);
    void onExportCleanImage(bool en);

private:
    /// Where the requests of one series go and how they are tagged.
    struct Target {
        QUuid uploadID;
        QUuid examID;
        QString folder;
        process::ExportFormat format;
    };

    /// One raw data file copied into one series' folder.
    struct RawCopy {
        QUuid ownerID; ///< the capture that holds the raw data
        QString fileName;
        QUuid itemID;
    };

    void exportExam(const ExamPtr& examPtr, process::ExportFormat format);
    /// `studyTime` is when the exam began.
    void exportSeries(const Target& target, const exam::Series& series, int seriesIndex,
                      const QDateTime& studyTime, const std::vector<RawCopy>& raws);
    void onImagesLoaded(const Target& target, const dicom::ExportInfo& info,
                        const patient::MaybeError& error,
                        const std::vector<patient::LoadedImagesPtr>& images);
    void onRawDataLocated(const Target& target, const QUuid& ownerID, const QUuid& itemID,
                          const patient::MaybeError& error, const QString& path);
    void onExportResult(const QUuid& uploadID, const QUuid& examID, const QUuid& captureID,
                        const boost::optional<std::string>& error);
    void onExportProgress(const QUuid& uploadID, const QUuid& examID, const QUuid& captureID,
                          long long done, long long total);
    void queueCapture(CaptureImagesPtr captureImagesPtr, const dicom::ExportInfo& exportInfo,
                      const QString& location, const QSize& exportSize,
                      process::ExportFormat format, upload::CallbackPtr callback,
                      upload::ProgressCallbackPtr progress);
    /// Emits `failed` once the slot has returned, as the store's answers would.
    void postFailed(const QUuid& uploadID, const QUuid& examID, const QUuid& captureID);
    upload::CallbackPtr makeExportCallback(const QUuid& uploadID, const QUuid& examID,
                                           const QUuid& captureID);
    upload::ProgressCallbackPtr makeProgressCallback(const QUuid& uploadID, const QUuid& examID,
                                                     const QUuid& captureID);
    /// One more file of the export waits for its result.
    void itemStarted(const QUuid& uploadID);
    /// One file has its result; the export ends with the last.
    void itemEnded(const QUuid& uploadID);
    /// Ends the export when no file of it waits for its result.
    void settle(const QUuid& uploadID);
    void emitFailed(const QUuid& uploadID, const QUuid& examID, const QUuid& captureID);

    std::shared_ptr<const FunctionQueue> functionQueue_;
    patient::IStorage* storage_;
    std::shared_ptr<process::OfflineResources> resources_;
    BuildImages build_;
    process::OverlayChoices choices_;
    process::HeaderDemographics demographics_;
    bool exportCleanImage_;
    /// An export under way: its exam and how many of its files wait for their result.
    struct Running {
        QUuid examID;
        std::size_t waiting = 0;
    };
    std::map<QUuid, Running> running_;
};

} // namespace qov::file
