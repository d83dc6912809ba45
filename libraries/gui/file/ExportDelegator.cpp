/*
 * Splits each exam into series and turns its captures and raw data files into tracked items: the
 * store is asked for each item's images or path, and the answer goes on to the export queue as a
 * signal. Answers from store and queue return through `WeakFunctionPost` objects that carry the
 * upload, exam and item ids. `running_` counts, per upload, the items still without a result, so
 * each `itemStarted` needs exactly one `itemEnded`; the one that brings the count to zero emits
 * `transferEnded`. All items are counted before the first store request.
 */
#include "gui/file/ExportDelegator.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"
#include "core/exam/ExamStart.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/application/Catalogue.h"
#include "gui/file/SanitizePathPart.h"
#include "gui/patient/SplitExam.h"

#include <QLocale>

#include <exception>
#include <string>

namespace qov::file {

namespace {

// Goes with every capture request, still, cine or DICOM; raw copies have no size.
const QSize exportSize(800, 800);
// The top of Qt's 0 to 100 quality scale. DICOM requests do not carry it.
constexpr int stillQuality = 100;
/// A raw copy reports no progress: it counts as one step, done when it succeeded.
constexpr qlonglong rawCopySteps = 1;

std::string idText(const QUuid& id) {
    return id.toByteArray().toStdString();
}

// The enumerator's name is the key under which the field is looked up.
QString fieldText(const exam::FieldInfo& fields, exam::KnownFields field) {
    return fields.text(enums::toString(field));
}

/// Last name, ", ", first and middle name, empty parts left out with their separators.
QString patientName(const exam::FieldInfo& fields) {
    return exam::personName(fieldText(fields, exam::KnownFields::lastName),
                            fieldText(fields, exam::KnownFields::firstName),
                            fieldText(fields, exam::KnownFields::middleName));
}

} // namespace

// Delegates with an empty builder, then fills it in. No slot can run before the constructor
// returns, so the empty builder is never called.
ExportDelegator::ExportDelegator(const PropertyQt<bool>& exportCleanImage,
                                 std::shared_ptr<const FunctionQueue> functionQueue,
                                 patient::IStorage* storage,
                                 std::shared_ptr<process::OfflineResources> resources,
                                 process::OverlayChoices choices,
                                 process::HeaderDemographics demographics, QObject* parent)
    : ExportDelegator(exportCleanImage, std::move(functionQueue), storage, BuildImages(), choices,
                      demographics, parent) {
    resources_ = std::move(resources);
    // The lambda holds a plain pointer; `resources_` owns the object and keeps it alive for as
    // long as `build_` exists.
    build_ = [resources = resources_.get()](
                 const exam::Series& series, const patient::LoadedImagesPtr& loaded,
                 const process::HeaderDemographics& fields, const QUuid& captureId) {
        return process::captureImagesOfCapture(*resources, series, loaded, fields, captureId);
    };
}

// The clean image setting is read once here and then follows the property through the connection
// made in the body.
ExportDelegator::ExportDelegator(const PropertyQt<bool>& exportCleanImage,
                                 std::shared_ptr<const FunctionQueue> functionQueue,
                                 patient::IStorage* storage, BuildImages build,
                                 process::OverlayChoices choices,
                                 process::HeaderDemographics demographics, QObject* parent)
    : QObject(parent), functionQueue_(std::move(functionQueue)), storage_(storage),
      build_(std::move(build)), choices_(choices), demographics_(demographics),
      exportCleanImage_(exportCleanImage.get()) {
    // Queued connections need these types registered under the names the signals and slots spell
    // out, `qov::` included.
    registerExportTypes();
    qRegisterMetaType<ExamPtr>("qov::ExamPtr");
    qRegisterMetaType<std::vector<ExamPtr>>("std::vector<qov::ExamPtr>");
    // The slot is found by its name as text, so renaming `onExportCleanImage` needs the same
    // change here.
    exportCleanImage.connectByName(this, "onExportCleanImage", {"bool"});
}

ExportDelegator::~ExportDelegator() = default;

// A retry exports the whole exam again under a new upload id, including the items that succeeded
// before. A null exam does nothing.
void ExportDelegator::onRetryExport(ExamPtr examPtr, process::ExportFormat format) {
    mediaExport({std::move(examPtr)}, format);
}

// Each exam becomes an upload of its own, so one that fails does not hold back the next; null
// entries are skipped.
void ExportDelegator::mediaExport(std::vector<ExamPtr> exams, process::ExportFormat format) {
    for (const ExamPtr& exam : exams) {
        if (exam) {
            exportExam(exam, format);
        }
    }
}

// Takes effect for captures not yet handed to the queue, even those of an export under way,
// because `queueCapture` reads the member only when the images have arrived.
void ExportDelegator::setOverlayOptions(process::OverlayChoices options) {
    choices_ = options;
}

// Read twice per capture: when its images are built and when they are queued.
void ExportDelegator::setDemographicFields(process::HeaderDemographics demographicFields) {
    demographics_ = demographicFields;
}

void ExportDelegator::onExportCleanImage(bool en) {
    exportCleanImage_ = en;
}

// Works in phases whose order matters: register the upload, split the exam, plan the folders,
// count all items, and only then ask the store. A failure in an early phase still ends in `failed`
// signals and one `transferEnded`.
void ExportDelegator::exportExam(const ExamPtr& examPtr, process::ExportFormat format) {
    const exam::Exam& whole = *examPtr;
    const QUuid uploadID = QUuid::createUuid();
    // The entry must exist before anything is counted, since `itemStarted` ignores an unknown
    // upload. It begins with no waiting items.
    running_[uploadID] = Running{whole.id};
    emit transferBegun(uploadID, whole.id);
    emit addUploadItem(uploadID, examPtr, format);
    std::vector<exam::Series> series;
    try {
        series = exam::splitExam(whole);
    } catch (const std::exception& e) {
        QOV_LOG(fatal) << "Unable to export exam " << idText(whole.id) << ": " << e.what();
        // An exam without sessions has no capture to blame, so its own id stands in and the
        // failure is still reported once.
        if (whole.sessions.empty()) {
            postFailed(uploadID, whole.id, whole.id);
        }
        for (const exam::Session& session : whole.sessions) {
            for (const exam::Capture& capture : session.captures) {
                postFailed(uploadID, whole.id, capture.id);
            }
        }
        // Does nothing while posted failures are waiting; it ends the upload here only if the
        // sessions held no captures.
        settle(uploadID);
        return;
    }
    // The name is taken from the first series and used for every folder of the exam, so all series
    // land under one patient.
    const QString patient = sanitizePathPart(patientName(series.front().fields));
    // The study is dated when the exam began, in ASCII digits whatever the device's language.
    const QDateTime studyTime = exam::examStart(whole);
    // A start at 14:07:09.250 gives the time part `140709.250` before sanitizing. The C locale
    // keeps the digits ASCII.
    const QString study =
        sanitizePathPart(QLocale::c().toString(studyTime, QStringLiteral("yyyyMMdd HHmmss.zzz")));
    // Raw data of the whole exam goes into every series' folder; the split left out the
    // trashed captures, whose raw data must stay out with their images.
    std::vector<RawCopy> raws;
    for (const exam::Series& one : series) {
        for (const exam::Capture& capture : one.captures) {
            if (capture.rawData) {
                // The item id stays null here; each series' copy of this list gets its own ids
                // below.
                raws.push_back({capture.id, *capture.rawData, QUuid()});
            }
        }
    }
    // Refers to its series by position in `series`, which therefore must not change until the
    // requests are made.
    struct Planned {
        Target target;
        std::size_t index;
        std::vector<RawCopy> raws;
    };
    std::vector<Planned> planned;
    for (std::size_t s = 0; s < series.size(); ++s) {
        const exam::Series& one = series[s];
        Target target{uploadID, one.examId, QString(), format};
        try {
            // The lookup can throw. Only this series is lost then: its captures are reported as
            // failed, no raw copies are planned for its folder, and the loop goes on with the
            // next.
            const QString title = application::find(one.application).title;
            target.folder = QStringLiteral("Patient (%1)/Study (%2)/Series %3 (%4)")
                                .arg(patient, study, sanitizePathPart(one.sessionId.toString()),
                                     sanitizePathPart(title));
        } catch (const std::exception& e) {
            QOV_LOG(fatal) << "Unable to export exam " << idText(whole.id) << ": " << e.what();
            for (const exam::Capture& capture : one.captures) {
                postFailed(uploadID, one.examId, capture.id);
            }
            continue;
        }
        std::vector<RawCopy> copies = raws;
        for (RawCopy& copy : copies) {
            // One raw file is a separate item in each folder: 3 raw files and 2 series make 6
            // items, and each needs an id of its own to report its result.
            copy.itemID = QUuid::createUuid();
        }
        // `s` is the position in the split, not in `planned`. If the second of three series is
        // left out, the others keep the indexes 0 and 2, which go into their `ExportInfo`.
        planned.push_back({std::move(target), s, std::move(copies)});
    }
    // Every item is announced before the store is asked for any, so the export is not
    // judged done while a file of it is still to be written. A capture's size is known once
    // its images are; a raw copy has one step.
    for (const Planned& p : planned) {
        for (const exam::Capture& capture : series[p.index].captures) {
            itemStarted(uploadID);
            emit progress(uploadID, p.target.examID, capture.id, 0, 0);
        }
        for (const RawCopy& copy : p.raws) {
            itemStarted(uploadID);
            emit progress(uploadID, p.target.examID, copy.itemID, 0, rawCopySteps);
        }
    }
    for (const Planned& p : planned) {
        exportSeries(p.target, series[p.index], static_cast<int>(p.index), studyTime, p.raws);
    }
    // Ends the upload at once if nothing was counted; otherwise the last `itemEnded` does it.
    settle(uploadID);
}

void ExportDelegator::itemStarted(const QUuid& uploadID) {
    const auto found = running_.find(uploadID);
    if (found != running_.end()) {
        ++found->second.waiting;
    }
}

// A result for an upload that has already ended is ignored, and the check above zero keeps the
// unsigned count from wrapping.
void ExportDelegator::itemEnded(const QUuid& uploadID) {
    const auto found = running_.find(uploadID);
    if (found != running_.end() && found->second.waiting > 0) {
        --found->second.waiting;
        settle(uploadID);
    }
}

// The exam id is copied and the entry erased before the signal, so a slot that starts another
// export meets a consistent map, and `transferEnded` comes once per upload.
void ExportDelegator::settle(const QUuid& uploadID) {
    const auto found = running_.find(uploadID);
    if (found != running_.end() && found->second.waiting == 0) {
        const QUuid examID = found->second.examID;
        running_.erase(found);
        emit transferEnded(uploadID, examID);
    }
}

// `failed` goes out before the count drops, so listeners hear of the failure before a
// `transferEnded` it may cause.
void ExportDelegator::emitFailed(const QUuid& uploadID, const QUuid& examID,
                                 const QUuid& captureID) {
    emit failed(uploadID, examID, captureID);
    itemEnded(uploadID);
}

// Makes one store request per capture, so a load that fails costs that capture alone, and one path
// request per raw copy.
void ExportDelegator::exportSeries(const Target& target, const exam::Series& series,
                                   int seriesIndex, const QDateTime& studyTime,
                                   const std::vector<RawCopy>& raws) {
    const std::weak_ptr<const FunctionQueue> queue = functionQueue_;
    for (std::size_t c = 0; c < series.captures.size(); ++c) {
        const exam::Capture& capture = series.captures[c];
        // Copies the series and the capture, because the answer may come after the caller's
        // `series` vector is gone.
        const dicom::ExportInfo info{series, capture, seriesIndex, static_cast<int>(c), studyTime};
        // The images-loaded function.
        WeakFunctionPost loaded(queue, this,
                                [target, info](ExportDelegator* self, const patient::MaybeError& e,
                                               const std::vector<patient::LoadedImagesPtr>& i) {
                                    self->onImagesLoaded(target, info, e, i);
                                });
        try {
            storage_->loadImages(series.examId, {capture.id}, true, loaded);
        } catch (const std::exception& e) {
            // A store that throws instead of answering is turned into an error answer, so both
            // cases take the same path and the item still ends.
            loaded(patient::MaybeError(QString::fromUtf8(e.what())),
                   std::vector<patient::LoadedImagesPtr>());
        }
    }
    for (const RawCopy& copy : raws) {
        // The raw-data-located function.
        WeakFunctionPost located(
            queue, this,
            [target, owner = copy.ownerID, itemID = copy.itemID](
                ExportDelegator* self, const patient::MaybeError& e, const QString& path) {
                self->onRawDataLocated(target, owner, itemID, e, path);
            });
        try {
            storage_->filePath(copy.fileName, located);
        } catch (const std::exception& e) {
            // As with the images: the exception becomes an error answer with an empty path, and
            // `onRawDataLocated` ends the item.
            located(patient::MaybeError(QString::fromUtf8(e.what())), QString());
        }
    }
}

// `buildLoadedCapture` folds the store's error and its own problems into `problem`, so one check
// covers both.
void ExportDelegator::onImagesLoaded(const Target& target, const dicom::ExportInfo& info,
                                     const patient::MaybeError& error,
                                     const std::vector<patient::LoadedImagesPtr>& images) {
    const QUuid& captureID = info.capture.id;
    process::LoadedCapture built =
        process::buildLoadedCapture(build_, info.series, error, images, demographics_, captureID);
    if (built.problem) {
        QOV_LOG(fatal) << "Unable to load exam images for captureID: " << idText(captureID)
                       << ". Error: " << built.problem->toStdString();
        emitFailed(target.uploadID, target.examID, captureID);
        return;
    }
    // The images move into a shared constant vector, so passing them through signals copies a
    // pointer and not the pictures.
    queueCapture(
        std::make_shared<const std::vector<process::CaptureImage>>(std::move(built.images)), info,
        target.folder, exportSize, target.format,
        makeExportCallback(target.uploadID, target.examID, captureID),
        makeProgressCallback(target.uploadID, target.examID, captureID));
}

// The log names the capture that owns the raw data, while the signals carry the item id, which is
// what tells the copies in different folders apart.
void ExportDelegator::onRawDataLocated(const Target& target, const QUuid& ownerID,
                                       const QUuid& itemID, const patient::MaybeError& error,
                                       const QString& path) {
    if (error) {
        QOV_LOG(fatal) << "Unable to find the full path to raw data for captureID: "
                       << idText(ownerID) << ". Error: " << error->toStdString();
        emitFailed(target.uploadID, target.examID, itemID);
        return;
    }
    emit queueRaw(path, target.folder, makeExportCallback(target.uploadID, target.examID, itemID));
}

// No error text means success. Either branch ends the item, after its result signal.
void ExportDelegator::onExportResult(const QUuid& uploadID, const QUuid& examID,
                                     const QUuid& captureID,
                                     const boost::optional<std::string>& error) {
    if (!error) {
        emit succeeded(uploadID, examID, captureID);
        itemEnded(uploadID);
        return;
    }
    QOV_LOG(fatal) << "Encounterd an error while exporting captureID: " << idText(captureID)
                   << ". Error: " << *error;
    emitFailed(uploadID, examID, captureID);
}

// Drops totals below 1. The queue reports 0 of 0 when it gets no images or could not count the
// DICOM steps, and that tells a listener nothing.
void ExportDelegator::onExportProgress(const QUuid& uploadID, const QUuid& examID,
                                       const QUuid& captureID, long long done, long long total) {
    if (total >= 1) {
        emit progress(uploadID, examID, captureID, done, total);
    }
}

// DICOM requests carry the exam details in place of a quality and a format.
void ExportDelegator::queueCapture(CaptureImagesPtr captureImagesPtr,
                                   const dicom::ExportInfo& exportInfo, const QString& location,
                                   const QSize& size, process::ExportFormat format,
                                   upload::CallbackPtr callback,
                                   upload::ProgressCallbackPtr progress) {
    if (format == process::ExportFormat::dicom) {
        emit queueDicomExport(std::move(captureImagesPtr), exportInfo, choices_, demographics_,
                              location, size, exportCleanImage_, std::move(callback),
                              std::move(progress));
    } else {
        emit queueExport(std::move(captureImagesPtr), choices_, demographics_, location, size,
                         stillQuality, exportCleanImage_, format, std::move(callback),
                         std::move(progress));
    }
}

// Counts the item now and fails it later. Without the early count, the `settle` at the end of
// `exportExam` could end the upload before the failure is out.
void ExportDelegator::postFailed(const QUuid& uploadID, const QUuid& examID,
                                 const QUuid& captureID) {
    itemStarted(uploadID);
    WeakFunctionPost post(functionQueue_, this,
                          [uploadID, examID, captureID](ExportDelegator* self) {
                              self->emitFailed(uploadID, examID, captureID);
                          });
    post();
}

// The queue calls this from its worker thread; the wrapped post takes the result back through the
// function queue, where `running_` is used.
upload::CallbackPtr ExportDelegator::makeExportCallback(const QUuid& uploadID, const QUuid& examID,
                                                        const QUuid& captureID) {
    WeakFunctionPost post(functionQueue_, this,
                          [uploadID, examID, captureID](ExportDelegator* self,
                                                        const boost::optional<std::string>& e) {
                              self->onExportResult(uploadID, examID, captureID, e);
                          });
    return std::make_shared<const std::function<void(const boost::optional<std::string>&)>>(
        std::move(post));
}

// Takes the same way back as the result callback, but leaves the item count alone.
upload::ProgressCallbackPtr ExportDelegator::makeProgressCallback(const QUuid& uploadID,
                                                                  const QUuid& examID,
                                                                  const QUuid& captureID) {
    WeakFunctionPost post(
        functionQueue_, this,
        [uploadID, examID, captureID](ExportDelegator* self, long long done, long long total) {
            self->onExportProgress(uploadID, examID, captureID, done, total);
        });
    return std::make_shared<const std::function<void(long long, long long)>>(std::move(post));
}

} // namespace qov::file

#include "moc_ExportDelegator.cpp"
