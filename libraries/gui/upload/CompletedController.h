#pragma once

// Feeds the list of completed exams from the exam store: the exams of the current patient
// directory and their cloud, DICOM and export status; writes outcomes back and deletes
// exams. Holds no list of its own. The three status answers of one load are published
// together, the transfers they resume first: each status update runs the list's purge check,
// which must see every transfer of the load.
//
// An "uploaded" or a DICOM "sent" that the store has not confirmed is asked of it again
// before each load, and the load reads it as stored: a transfer that ended is not resumed
// from the stale mark the store still holds.

#include "core/enums/types/UploadEnums.h"
#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/exam/Status.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace qov::upload {

using ExamStatusMapPtr = std::shared_ptr<const std::map<QUuid, exam::StatusEntry>>;
using DicomStatusMapPtr = std::shared_ptr<const std::map<QUuid, dicom::StatusEntry>>;
using ExportStatusMapPtr = std::shared_ptr<const std::map<QUuid, Status>>;

/// The reason stored with a DICOM destination whose send the user cancelled (status
/// failed): such a destination waits for the user and is not resumed at start-up.
QString cancelledSendReason();

class CompletedController : public QObject {
    Q_OBJECT
public:
    /// The cloud codes of completed exams, in the order asked of the store.
    static const std::vector<std::int32_t> completedCodes;

    CompletedController(const PropertyQt<QString>& patientDir,
                        const std::shared_ptr<FunctionQueue>& queue, patient::IStorage* storage,
                        QObject* parent = nullptr);
    ~CompletedController() override;

Q_SIGNALS:
    void addExam(qov::ExamPtr examPtr);
    void replaceExams(std::vector<qov::ExamPtr> exams);
    void updateExamStatus(qov::upload::ExamStatusMapPtr statusMapPtr);
    void updateDicomStatus(qov::upload::DicomStatusMapPtr statusMapPtr);
    void updateExportStatus(qov::upload::ExportStatusMapPtr statusMapPtr);
    void examDeleted(QUuid examID);
    void uploadQueuedExam(qov::ExamPtr exams);
    /// A destination not sent yet (never started, failed, or cut off by a stop; not one the
    /// user cancelled) is to be sent again to its configured server.
    void matchDicomServer(qov::ExamPtr examPtr, QString appEntityTitle, QString ipAddress);

public Q_SLOTS:
    void deleteSelectedExams(std::vector<QUuid> examIDs);
    void cloudSucceeded(QUuid examID);
    void dicomSucceeded(QUuid examID, QString appEntityTitle, QString ipAddress);
    void exportSucceeded(QUuid examID);
    void onPatientDirChanged(QString patientDir);

private:
    using Exams = std::vector<ExamPtr>;

    auto makeExamsCallback();
    auto makeExamStatusCallback(Exams exams);
    auto makeDicomStatusCallback(Exams exams);
    auto makeExportStatusCallback();
    auto makeDeleteCallback(const QUuid& examID);

    void onExams(const patient::MaybeError& error, const std::vector<patient::ExamEntry>& entries);
    void onExamStatus(const Exams& exams, const patient::MaybeError& error,
                      const std::map<QUuid, exam::StatusEntry>& answer);
    void onDicomStatus(const Exams& exams, const patient::MaybeError& error,
                       const std::map<QUuid, std::vector<dicom::StatusEntry>>& answer);
    void onExportStatus(const patient::MaybeError& error,
                        const std::map<QUuid, exam::ExportStatusEntry>& answer);

    /// A DICOM destination to send again.
    struct Resume {
        ExamPtr exam;
        QString appEntityTitle;
        QString ipAddress;
    };
    /// What the answers of the current load brought so far.
    struct Load {
        int answers = 0;
        Exams queued;
        std::vector<Resume> resumes;
        ExamStatusMapPtr examStatus;
        DicomStatusMapPtr dicomStatus;
        ExportStatusMapPtr exportStatus;
    };
    /// Counts one answer of the load; after the third, asks for the transfers the load
    /// resumes, then publishes its statuses.
    void answered();

    /// An exam's DICOM destination: exam id, AE title and address.
    using Destination = std::tuple<QUuid, QString, QString>;
    /// Asks the store for the mark, which stays pending until the store confirms it.
    void markUploaded(const QUuid& examID, const QDateTime& when);
    void markSent(const Destination& destination, const QDateTime& when);

    std::shared_ptr<FunctionQueue> queue_;
    patient::IStorage* store_;
    Load load_;
    /// Bumped by every patient directory change; answers of an older one are dropped.
    unsigned generation_ = 0;
    /// The marks asked of the store and not confirmed yet, with their times.
    std::map<QUuid, QDateTime> uploadedMarks_;
    std::map<Destination, QDateTime> sentMarks_;
};

/// Registers the types of the completed list's signals and slots; once.
void registerCompletedTypes();

} // namespace qov::upload

Q_DECLARE_METATYPE(qov::upload::ExamStatusMapPtr)
Q_DECLARE_METATYPE(qov::upload::DicomStatusMapPtr)
Q_DECLARE_METATYPE(qov::upload::ExportStatusMapPtr)
