#pragma once

// The exam in progress: started or resumed when a workflow is loaded for a probe, fed with
// fields, groups, captures, raw data and calculated values while the user scans, published
// as an immutable copy after every change and written to the exam store when it has
// content; ended by finishing, discarding or closing it.

#include "core/enums/types/ModelEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/capturemodels/CaptureRecord.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/exammodels/ExamContent.h"
#include "gui/measure/geometry/EquationUpdate.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/MetaTypes.h"

#include <QObject>
#include <QVariant>

#include <boost/optional/optional.hpp>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qov::model {

class CurrentExam : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    using WorkflowPtr = workflow::WorkflowPtr;

    CurrentExam(std::function<bool()> deletionCheck, patient::IStorage* storage,
                std::shared_ptr<FunctionQueue> queue, const PropertyQt<cloud::UserPtr>& user,
                QObject* parent = nullptr);
    ~CurrentExam() override;

    bool active() const { return exam_.has_value(); }
    /// Null when no exam is in progress.
    QUuid examID() const;
    ExamPtr published() const { return published_; }
    /// The exams a change of user closed while they recorded, until their clips are filed:
    /// they are the last user's, and stay in that user's folder.
    std::vector<QUuid> examsLeftRecording() const;

    void resumeExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution, ExamPtr exam,
                    QString stationName);
    void fieldChanged(exam::FieldCategory category, QString tag, QVariant value);
    void addGroup(exam::Group group);
    void newEquationOutputs(measure::UpdatePtr update);
    void newCapture(CaptureType type, exam::Capture capture,
                    measure::VisibleMap visibleMeasurements, exam::CineRef cine, ProbeRef prb,
                    ImagesPtr images, CaptureTarget target);
    void newRawData(QUuid captureID, exam::CineRef cine, QString fileName, RawDataPtr rawData);
    void closeExam();
    /// Publishes the exam when it changed and stores it when it has content.
    void updateExam();

    Q_INVOKABLE void playCapture(QUuid captureID);
    Q_INVOKABLE void trashCapture(QUuid captureID);
    Q_INVOKABLE void restoreCapture(QUuid captureID);
    Q_INVOKABLE void finishExam();
    Q_INVOKABLE void discardExam();

public slots:
    void setLocation(double latitude, double longitude);
    void removeLocationData();
    void replacePatientFields(exam::FieldInfo fieldInfo);
    void startNewExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution,
                      QString stationName);
    void onNewUserInfo(cloud::UserPtr userPtr);
    /// The capture model's recordings: an exam that ends while one of its own records
    /// waits for it, and its session stays.
    void recordingStarted(qov::model::CaptureTarget target);
    void recordingEnded(qov::model::CaptureTarget target);
    /// The capture model's captures from their tap until they are filed or failed: a resume
    /// keeps the sessions they were taken in.
    void captureInFlight(qov::model::CaptureTarget target);
    void captureLanded(qov::model::CaptureTarget target);

signals:
    void activeChanged(bool active);
    void institutionIDChanged(cloud::MaybeID institutionID);
    void captureReplay(ExamPtr exam, QUuid captureID);
    void examUpdated(ExamPtr exam);
    void examStored(ExamPtr exam);
    void examStartedOrResumed(WorkflowPtr workflow, ProbeRef prb);
    void examSessionStarted(ExamPtr examPtr, cloud::MaybeID institutionID);
    void notify(NotificationType type, QString message);
    void examCompleted(ExamPtr examPtr);
    /// An exam that ended was written again without a capture the store refused; a list
    /// holding its earlier record takes this one (the unfinished list hears `examStored`).
    void endedExamRewritten(ExamPtr examPtr);
    void examDiscarded(QUuid examID);
    void examFieldsLoaded();
    void examEnded();
    void locationUpdated();
    /// Where captures taken from now on are filed; null targets when no exam is in progress.
    void captureTargetChanged(qov::model::CaptureTarget target);
    /// Asks the capture model to end its running recording: the exam is ending.
    void endRecording();

private:
    /// An exam a change of user closed while it recorded, with its user's stamp; it waits
    /// apart for its clips.
    struct ExamLeftRecording {
        exam::Exam exam;
        exam::AutomaticFields stamp;
        cloud::UserPtr user;
        QString stationName;
    };

    exam::Session newSession(const WorkflowPtr& workflow, const ProbeRef& probe,
                             const cloud::MaybeID& institution) const;
    void announceStart(const WorkflowPtr& workflow, const ProbeRef& probe,
                       const cloud::MaybeID& institution);
    void endExam();
    /// True when a recording of the exam in progress runs: the exam then ends (`ending`)
    /// once its clip is filed, and the recording is asked to end.
    bool waitForRecording(bool finish);
    bool recording(const QUuid& examID) const;
    /// A change of user while the exam in progress records: the exam ends at once for the
    /// next user and waits apart, as `last`'s, for its clips.
    void leaveRecording(cloud::UserPtr last);
    /// The exam that files captures for that ID: the one in progress, or one left recording.
    exam::Exam* filingExam(const QUuid& examID);
    /// The exam left recording of that ID; `examsLeftRecording_.end()` when none.
    std::vector<ExamLeftRecording>::iterator findExamLeftRecording(const QUuid& examID);
    /// Writes an exam left recording that has content (`always`: whatever it holds), as its
    /// own user's, announcing it to no list.
    void storeExamLeftRecording(const QUuid& examID, bool always = false);
    void write(const ExamPtr& exam);
    /// The session the capture was taken in; none (and the user told) when it is gone.
    exam::Session* captureTarget(CaptureType type, const exam::CineRef& cine,
                                 const CaptureTarget& target, const QUuid& captureID);
    void noExamNotify(CaptureType type, const exam::CineRef& cine);
    void captureFailed(const exam::CineRef& cine, const QString& error);
    /// The store answered the images of a capture: a refused capture leaves the exam it was
    /// filed in, so that the exam holds only captures whose images exist.
    void imagesStored(const QUuid& examID, const QUuid& captureID, bool stored);
    bool storing(const QUuid& examID) const;
    /// An exam ends while its captures' images are being stored: its last record is kept
    /// until they are answered; `announce` when the list of unfinished exams shows it.
    void keepEnded(const QUuid& examID, ExamPtr record, bool announce);
    exam::Session* sessionHolding(const QUuid& captureID);
    /// The capture of that ID in any session of the exam; null when none holds it.
    exam::Capture* heldCapture(const QUuid& captureID);
    /// Takes the measurements the capture shows out of the session's trash.
    static void untrashShown(exam::Session& session, const exam::Capture& capture);
    /// The patient id of the worklist item the exam's patient was picked from; none when the
    /// patient was not picked or no longer is the picked one.
    boost::optional<QString> pickedPatientId() const;
    template <class F>
    auto post(F f);

    std::function<bool()> deletionCheck_;
    std::shared_ptr<FunctionQueue> queue_;
    patient::IStorage* storage_;
    boost::optional<exam::Exam> exam_;
    exam::AutomaticFields stamp_;
    /// The exam a worklist item was picked for and the patient id the pick gave, while that
    /// exam's patient is still the picked one.
    boost::optional<std::pair<QUuid, QString>> pick_;
    ExamPtr published_;
    /// The capture model's recordings whose clips have yet to arrive, one entry each.
    std::vector<CaptureTarget> recordings_;
    /// The exam that ends once its recordings are filed: finished, or else closed.
    struct Ending {
        QUuid examID;
        bool finish = true;
    };
    boost::optional<Ending> ending_;
    /// Exams discarded while they recorded: their clips are dropped without a word.
    std::vector<QUuid> discarded_;
    /// The capture model's captures tapped and not yet filed or failed, one entry each.
    std::vector<CaptureTarget> inFlight_;
    std::vector<ExamLeftRecording> examsLeftRecording_;
    /// The captures whose images the store has yet to answer: {exam, capture}.
    std::vector<std::pair<QUuid, QUuid>> storing_;
    /// The last record of an exam that ended with images still being stored.
    struct EndedRecord {
        ExamPtr exam;
        bool announce = false;
    };
    std::map<QUuid, EndedRecord> ended_;
    cloud::UserPtr user_;
    PropertyQt<cloud::MaybeID> institutionID_;
    QString stationName_;
};

} // namespace qov::model
