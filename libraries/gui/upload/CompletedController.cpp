/*
 * Turns the exam store's asynchronous answers into signals for the completed list. A directory
 * change starts a load: the exams come first, then three status requests go out together, and
 * their handlers gather results in one shared load record until the last answer publishes it.
 * Callbacks of a load carry the generation they were made in, so answers for a directory since
 * left are ignored. Successful cloud and DICOM transfers are also kept as pending marks, which
 * override what the store answers until their write is confirmed.
 */
#include "gui/upload/CompletedController.h"

#include "core/enumsqt/EnumMetaTypes.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"

#include <QDateTime>

#include <algorithm>
#include <string>
#include <utility>

namespace qov::upload {

namespace {

std::string braced(const QUuid& id) {
    // QUuid's text form already includes the braces.
    return id.toByteArray().toStdString();
}

std::string text(const QString& s) {
    return s.toStdString();
}

// Gives a null pointer when no exam has the id, and skips null entries; callers leave such an id
// out.
ExamPtr findExam(const std::vector<ExamPtr>& exams, const QUuid& id) {
    const auto found = std::find_if(exams.begin(), exams.end(),
                                    [&](const ExamPtr& exam) { return exam && exam->id == id; });
    return found == exams.end() ? ExamPtr() : *found;
}

/// Logs a failed outcome write; runs on the store's thread.
struct LogIfPatientError {
    // Completes the logged sentence "Failed to ... for exam", so it starts with a plain verb.
    std::string action;
    QUuid examID;

    void operator()(const patient::MaybeError& error) const {
        if (error) {
            QOV_LOG(fatal) << "Failed to " << action << " for exam " << braced(examID)
                           << ". Error: " << text(*error);
        }
    }
};

} // namespace

const std::vector<std::int32_t> CompletedController::completedCodes = {3, 1, 2, 4};

QString cancelledSendReason() {
    // This text is stored with the destination and compared again at a later load; changing it
    // would make sends cancelled under the old text resumable.
    return QStringLiteral("Cancelled");
}

namespace {

/// A destination not yet sent: never started, failed, or cut off when the program
/// stopped in the middle of its send. A send the user cancelled waits for the user.
bool resumable(const dicom::StatusEntry& destination) {
    switch (destination.status) {
    case 0:
    case 1:
        return true;
    case 2:
        // A failure stored without a reason compares unequal to the text, so it is resumed like
        // other failures.
        return destination.reason != cancelledSendReason();
    default:
        return false;
    }
}

} // namespace

void registerCompletedTypes() {
    // The static initialiser runs the registrations once, however many controllers are built.
    static const bool registered = [] {
        qRegisterMetaType<ExamStatusMapPtr>("qov::upload::ExamStatusMapPtr");
        qRegisterMetaType<DicomStatusMapPtr>("qov::upload::DicomStatusMapPtr");
        qRegisterMetaType<ExportStatusMapPtr>("qov::upload::ExportStatusMapPtr");
        // The other types of the completed list's and the controller's signals and slots, by
        // the names they spell, for connections made by name and for spies.
        qRegisterMetaType<std::vector<QUuid>>("std::vector<QUuid>");
        qRegisterMetaType<ExamPtr>("qov::ExamPtr");
        qRegisterMetaType<std::vector<ExamPtr>>("std::vector<qov::ExamPtr>");
        qRegisterMetaType<process::ExportFormat>("qov::process::ExportFormat");
        return true;
    }();
    (void)registered;
}

CompletedController::CompletedController(const PropertyQt<QString>& patientDir,
                                         const std::shared_ptr<FunctionQueue>& queue,
                                         patient::IStorage* storage, QObject* parent)
    : QObject(parent), queue_(queue), store_(storage) {
    registerCompletedTypes();
    // The slot is found by its name and parameter text, so renaming it or changing its argument
    // means changing these strings too.
    patientDir.connectByName(this, "onPatientDirChanged", {"QString"});
    // Starts the load for the directory already set at construction.
    onPatientDirChanged(patientDir.get());
}

CompletedController::~CompletedController() = default;

// The return type of these makers is deduced, so their definitions have to come before the
// functions that call them.
auto CompletedController::makeExamsCallback() {
    const unsigned generation = generation_;
    auto f = [generation](CompletedController* self, const patient::MaybeError& error,
                          const std::vector<patient::ExamEntry>& entries) {
        // The generation was copied when the request was made. If it was 1 and the directory has
        // changed since, the member is 2 and the answer is dropped without touching the new load.
        if (generation == self->generation_) {
            self->onExams(error, entries);
        }
    };
    return WeakFunctionPost<CompletedController, decltype(f)>(queue_, this, f);
}

// The exams travel with the request because the answer holds only ids, while resuming a transfer
// needs the exam itself.
auto CompletedController::makeExamStatusCallback(Exams exams) {
    const unsigned generation = generation_;
    auto f = [generation,
              exams = std::move(exams)](CompletedController* self, const patient::MaybeError& error,
                                        const std::map<QUuid, exam::StatusEntry>& answer) {
        if (generation == self->generation_) {
            self->onExamStatus(exams, error, answer);
        }
    };
    return WeakFunctionPost<CompletedController, decltype(f)>(queue_, this, f);
}

auto CompletedController::makeDicomStatusCallback(Exams exams) {
    const unsigned generation = generation_;
    auto f = [generation, exams = std::move(exams)](
                 CompletedController* self, const patient::MaybeError& error,
                 const std::map<QUuid, std::vector<dicom::StatusEntry>>& answer) {
        if (generation == self->generation_) {
            self->onDicomStatus(exams, error, answer);
        }
    };
    return WeakFunctionPost<CompletedController, decltype(f)>(queue_, this, f);
}

auto CompletedController::makeExportStatusCallback() {
    const unsigned generation = generation_;
    auto f = [generation](CompletedController* self, const patient::MaybeError& error,
                          const std::map<QUuid, exam::ExportStatusEntry>& answer) {
        if (generation == self->generation_) {
            self->onExportStatus(error, answer);
        }
    };
    return WeakFunctionPost<CompletedController, decltype(f)>(queue_, this, f);
}

// Carries no generation, unlike the load callbacks: a finished deletion is announced even if the
// directory has changed meanwhile. A failed one is logged and the signal is not sent, so listeners
// keep the exam.
auto CompletedController::makeDeleteCallback(const QUuid& examID) {
    auto f = [examID](CompletedController* self, const patient::MaybeError& error) {
        if (error) {
            QOV_LOG(error) << "Failed to delete exam " << braced(examID) << ": " << text(*error);
            return;
        }
        emit self->examDeleted(examID);
    };
    return WeakFunctionPost<CompletedController, decltype(f)>(queue_, this, f);
}

void CompletedController::onPatientDirChanged(QString patientDir) {
    // Has to come before the requests below, whose callbacks copy the new value.
    ++generation_;
    // Also restarts the answer count. With two answers of the old load already counted, the new
    // load would otherwise publish after its first one.
    load_ = Load();
    // With no directory the list is emptied and nothing is asked of the store; pending marks are
    // kept for the next load.
    if (patientDir.isEmpty()) {
        emit replaceExams({});
        return;
    }
    // Asked before the load, which the store answers after them.
    for (const auto& [examID, when] : std::map<QUuid, QDateTime>(uploadedMarks_)) {
        // Repeats the write with the time the transfer ended, not the time of this retry.
        markUploaded(examID, when);
    }
    // Both loops walk a copy, so a confirmation that erases a mark can't invalidate the iteration.
    for (const auto& [destination, when] : std::map<Destination, QDateTime>(sentMarks_)) {
        markSent(destination, when);
    }
    store_->loadExams(completedCodes, makeExamsCallback());
}

void CompletedController::onExams(const patient::MaybeError& error,
                                  const std::vector<patient::ExamEntry>& entries) {
    // A failed load shows an empty list and ends here: no status is requested, so no answers are
    // counted.
    if (error) {
        QOV_LOG(fatal) << "Error while trying to load exams: " << text(*error);
        emit replaceExams({});
        return;
    }
    Exams exams;
    for (const patient::ExamEntry& entry : entries) {
        // An entry is kept only with both an exam and a status. One bad entry is logged and
        // skipped without losing the rest, and the kept pointers are non-null, which the id loop
        // below relies on.
        if (entry.error) {
            QOV_LOG(fatal) << "Failed to load exam: " << text(*entry.error);
        } else if (entry.status && !entry.exam) {
            QOV_LOG(fatal) << "Loaded a status with no exam";
        } else if (entry.status) {
            exams.push_back(entry.exam);
        } else {
            QOV_LOG(fatal) << "Loaded exam " << braced(entry.exam ? entry.exam->id : QUuid())
                           << " with no status";
        }
    }
    std::vector<QUuid> ids;
    ids.reserve(exams.size());
    for (const ExamPtr& exam : exams) {
        ids.push_back(exam->id);
    }
    // The list gets its exams before the statuses are requested, so the later updates refer to
    // rows it has been given.
    emit replaceExams(exams);
    // The count in answered() expects one answer from each of these three requests. Adding or
    // removing one means changing that count; an empty id list is still sent, so the load
    // completes in the same way.
    store_->loadStatus(ids, makeExamStatusCallback(exams));
    store_->loadDicomStatus(ids, makeDicomStatusCallback(exams));
    store_->loadExportStatus(ids, makeExportStatusCallback());
}

void CompletedController::onExamStatus(const Exams& exams, const patient::MaybeError& error,
                                       const std::map<QUuid, exam::StatusEntry>& answer) {
    if (error) {
        QOV_LOG(fatal) << "Error: " << text(*error)
                       << ". Unable to retrieve the status for an exam.";
        // A failed answer counts too, otherwise the two others would never be published. Its map
        // stays null, so only its own update is left out.
        answered();
        return;
    }
    auto statuses = std::make_shared<std::map<QUuid, exam::StatusEntry>>();
    Exams queued;
    for (const auto& [id, stored] : answer) {
        const auto marked = uploadedMarks_.find(id);
        // A pending mark wins over the stored entry: an exam stored with 2 but marked is read as 3
        // with the mark's time, and so isn't queued for upload again below.
        const exam::StatusEntry entry = marked == uploadedMarks_.end()
                                            ? stored
                                            : exam::StatusEntry{3, marked->second, boost::none};
        // Only the status and time are passed on to the list; the last member is left empty.
        statuses->emplace(id, exam::StatusEntry{entry.status, entry.dateTime, boost::none});
        if (entry.status == 2) {
            // An id that was not among the loaded exams still gets its status published but can't
            // be queued.
            if (ExamPtr exam = findExam(exams, id)) {
                queued.push_back(std::move(exam));
            }
        }
    }
    load_.queued = std::move(queued);
    // An empty map leaves the pointer null, which answered() takes as nothing to publish.
    if (!statuses->empty()) {
        load_.examStatus = std::move(statuses);
    }
    answered();
}

void CompletedController::onDicomStatus(
    const Exams& exams, const patient::MaybeError& error,
    const std::map<QUuid, std::vector<dicom::StatusEntry>>& answer) {
    if (error) {
        QOV_LOG(fatal) << "Error: " << text(*error)
                       << ". Unable to retrieve the dicom status for an exam.";
        answered();
        return;
    }
    auto summary = std::make_shared<std::map<QUuid, dicom::StatusEntry>>();
    for (const auto& [id, stored] : answer) {
        // Works on a copy so that pending marks can be written over the stored entries before both
        // the summary and the resume check read them.
        std::vector<dicom::StatusEntry> destinations = stored;
        for (dicom::StatusEntry& destination : destinations) {
            // The match takes exam, title and address together, so a mark for one destination
            // leaves the exam's others as stored.
            const auto marked =
                sentMarks_.find(Destination{id, destination.appEntityTitle, destination.ipAddress});
            if (marked != sentMarks_.end()) {
                destination.status = 3;
                destination.dateTime = marked->second;
                destination.reason = boost::none;
            }
        }
        // The list gets one entry per exam: 3 with the time of the first destination that has 3,
        // or else 0 with a null time. Destinations 2 and 3 give 3 with the second one's time, and
        // the first is still checked for a resume below.
        const auto done = std::find_if(destinations.begin(), destinations.end(),
                                       [](const dicom::StatusEntry& d) { return d.status == 3; });
        dicom::StatusEntry entry;
        entry.status = done == destinations.end() ? 0 : 3;
        entry.dateTime = done == destinations.end() ? QDateTime() : done->dateTime;
        summary->emplace(id, std::move(entry));
        for (const dicom::StatusEntry& destination : destinations) {
            // Marked destinations were set to 3 above, so they are not sent again.
            if (resumable(destination)) {
                if (ExamPtr exam = findExam(exams, id)) {
                    load_.resumes.push_back(
                        {std::move(exam), destination.appEntityTitle, destination.ipAddress});
                }
            }
        }
    }
    if (!summary->empty()) {
        load_.dicomStatus = std::move(summary);
    }
    answered();
}

void CompletedController::onExportStatus(const patient::MaybeError& error,
                                         const std::map<QUuid, exam::ExportStatusEntry>& answer) {
    if (error) {
        QOV_LOG(fatal) << "Error: " << text(*error)
                       << ". Unable to retrieve the export status for an exam.";
        answered();
        return;
    }
    auto statuses = std::make_shared<std::map<QUuid, Status>>();
    for (const auto& [id, entry] : answer) {
        // Any stored code other than 3 is published as none, so a failed export looks the same as
        // one never made.
        statuses->emplace(id, entry.status == 3 ? Status::succeeded : Status::none);
    }
    if (!statuses->empty()) {
        load_.exportStatus = std::move(statuses);
    }
    answered();
}

void CompletedController::answered() {
    // The first two answers, in whatever order they come, return here; the third goes on to
    // publish.
    if (++load_.answers < 3) {
        return;
    }
    // The load is taken out and the member reset before any signal goes out. A slot that changes
    // the directory during an emit then starts from a fresh load, while this one is published from
    // the local copy.
    const Load load = std::exchange(load_, Load());
    // An exam one answer shows as uploaded may be resumed by another: its transfer is asked
    // for before any status update runs a purge check.
    for (const ExamPtr& exam : load.queued) {
        emit uploadQueuedExam(exam);
    }
    for (const Resume& resume : load.resumes) {
        emit matchDicomServer(resume.exam, resume.appEntityTitle, resume.ipAddress);
    }
    if (load.examStatus) {
        emit updateExamStatus(load.examStatus);
    }
    if (load.dicomStatus) {
        emit updateDicomStatus(load.dicomStatus);
    }
    if (load.exportStatus) {
        emit updateExportStatus(load.exportStatus);
    }
}

void CompletedController::cloudSucceeded(QUuid examID) {
    const QDateTime now = QDateTime::currentDateTime();
    // Recorded before the store is asked, so a load started before the confirmation already sees
    // the exam as uploaded. A repeated success replaces the time.
    uploadedMarks_[examID] = now;
    markUploaded(examID, now);
}

void CompletedController::dicomSucceeded(QUuid examID, QString appEntityTitle, QString ipAddress) {
    const QDateTime now = QDateTime::currentDateTime();
    const Destination destination{examID, appEntityTitle, ipAddress};
    sentMarks_[destination] = now;
    markSent(destination, now);
}

void CompletedController::markUploaded(const QUuid& examID, const QDateTime& when) {
    // The store's callback runs on the store's thread, so the erase is posted to the controller's
    // queue instead of touching the map there.
    const WeakFunctionPost stored(
        queue_, this, [examID](CompletedController* self) { self->uploadedMarks_.erase(examID); });
    store_->setExamStatus(examID, 3, when, boost::none,
                          [log = LogIfPatientError{"mark exam as uploaded", examID},
                           stored](const patient::MaybeError& error) {
                              log(error);
                              // After a failed write the mark stays, and the next load with a
                              // directory asks for it again.
                              if (!error) {
                                  stored();
                              }
                          });
}

void CompletedController::markSent(const Destination& destination, const QDateTime& when) {
    const QUuid& examID = std::get<0>(destination);
    // Copies the destination, since the confirmation comes after this call has returned, and
    // erases just that key: other destinations of the exam stay pending.
    const WeakFunctionPost stored(queue_, this, [destination](CompletedController* self) {
        self->sentMarks_.erase(destination);
    });
    store_->setDicomStatus(examID, std::get<1>(destination), std::get<2>(destination), 3, when,
                           boost::none,
                           [log = LogIfPatientError{"mark exam as uploaded to DICOM", examID},
                            stored](const patient::MaybeError& error) {
                               log(error);
                               if (!error) {
                                   stored();
                               }
                           });
}

void CompletedController::exportSucceeded(QUuid examID) {
    // Keeps no pending mark: a failed write is logged and not repeated, and the next load shows
    // what the store holds.
    store_->setExportStatus(examID, 3, QDateTime::currentDateTime(), boost::none,
                            LogIfPatientError{"mark exam as exported", examID});
}

void CompletedController::deleteSelectedExams(std::vector<QUuid> examIDs) {
    // Each exam is its own request with its own callback, so one failed deletion does not hold
    // back the others, and examDeleted is sent per exam as the answers arrive.
    for (const QUuid& id : examIDs) {
        QOV_LOG(info) << "Deleting selected exam " << braced(id);
        store_->deleteExam(id, makeDeleteCallback(id));
    }
}

} // namespace qov::upload

#include "moc_CompletedController.cpp"
