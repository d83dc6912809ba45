#pragma once

// The exams the store holds as in progress, and the decision, each time a workflow is
// loaded for a probe or the current exam ends, whether to start a new exam or resume the
// in-progress exam of the probe's institution (the active one before any other). A filter
// hides the active exam.

#include "core/enums/types/NotificationEnums.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/listmodel/Vector.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/MetaTypes.h"

#include <QSortFilterProxyModel>

#include <functional>
#include <memory>

namespace qov::model {

struct ResumeInfo {
    ExamPtr exam;
    cloud::MaybeID institutionID;
    QString institutionName;
};

enum class ResumeRoles : int { patientID = 257, dateTime, examID, institutionID, institutionName };

/// Hides the row of the active exam.
class InactiveFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    /// True when the ID changed (the filter is then invalidated).
    bool setActiveExamID(const QUuid& id);
    QUuid activeExamID() const { return active_; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QUuid active_;
};

class Resume : public Vector<ResumeInfo, ResumeRoles> {
    Q_OBJECT
    Q_PROPERTY(QVariant filtered READ filtered CONSTANT)
    Q_PROPERTY(int unfinishedCount READ unfinishedCount NOTIFY unfinishedExamCountChanged)
public:
    using WorkflowPtr = workflow::WorkflowPtr;

    Resume(std::function<bool()> deletionCheck, patient::IStorage* storage,
           const PropertyQt<QString>& patientDir, const PropertyQt<cloud::ProbesPtr>& probes,
           const PropertyQt<cloud::UserPtr>& user, std::shared_ptr<FunctionQueue> queue,
           QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    QVariant filtered() const;
    int unfinishedCount() const { return unfinished_; }
    InactiveFilter* filter() const { return filter_; }

    Q_INVOKABLE void discardExam(QUuid examID);
    /// Asks for the exam's workflow to be reloaded; the reload's `workflowResumed` resumes
    /// this exam.
    Q_INVOKABLE void reviewExam(QUuid examID);

public slots:
    void loadWorkflow(WorkflowPtr workflow, ProbeRef prb);
    void workflowResumed(WorkflowPtr workflow, ProbeRef prb);
    void onUnloadWorkflow();
    void onExamCompleted(ExamPtr examPtr);
    void onExamDiscarded(QUuid examID);
    void onExamEnded();
    void onExamSessionStarted(ExamPtr exam, cloud::MaybeID institutionID);
    void onExamStored(ExamPtr exam);
    void onPatientDirChanged(QString patientDir);
    void newProbesList(cloud::ProbesPtr probes);
    void newUserInfo(cloud::UserPtr userInfo);

signals:
    void examsLoaded();
    void unfinishedExamCountChanged(int unfinishedExamCount);
    void institutionIDChanged(cloud::MaybeID institutionID);
    void unloadWorkflow();
    void startNewExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution,
                      QString stationName);
    void resumeExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution, ExamPtr exam,
                    QString stationName);
    void reloadWorkflow(QString application, QUuid workflowID, ProbeRef prb);
    void loadedWorkflow(WorkflowPtr workflow);
    void notify(NotificationType type, QString message);

protected:
    QVariant roleData(const ResumeInfo& item, ResumeRoles role) const override;

private:
    ResumeInfo rowFor(ExamPtr exam) const;
    bool loaded() const;
    const ResumeInfo* firstOfInstitution(const cloud::MaybeID& institution) const;
    const ResumeInfo* rowOf(const QUuid& examID) const;
    QString stationName(const ProbeRef& probe) const;
    void startOrResume();
    /// Decides the load that came while the unfinished exams were read.
    void startWaiting();
    /// Takes the signed-in user from its source before a decision: a change of user drops
    /// the last user's rows and exam in progress, whichever of this model and the current
    /// exam heard of the change first.
    void followUser();
    void setInstitution(const cloud::MaybeID& institution);
    void removeExam(const QUuid& examID);
    void recount();
    template <class F>
    auto post(F f);

    std::function<bool()> deletionCheck_;
    patient::IStorage* storage_;
    cloud::ProbesPtr probes_;
    cloud::UserPtr user_;
    const PropertyQt<cloud::UserPtr>* userSource_;
    std::shared_ptr<FunctionQueue> queue_;
    cloud::MaybeID institutionID_;
    WorkflowPtr workflow_;
    ProbeRef probe_;
    /// The exam the user opened from the list, until the reload it asked for comes back.
    QUuid chosen_;
    /// The exam in progress, as last stored (or as its session started), until it ends.
    ExamPtr active_;
    /// The user changed since the rows were loaded: they are not resumed.
    bool lastUsersRows_ = false;
    /// The folder's unfinished exams are being read: a load decides once they are.
    bool listing_ = false;
    /// A load came while they were read.
    bool startWhenListed_ = false;
    int unfinished_ = 0;
    unsigned generation_ = 0;
    InactiveFilter* filter_;
};

} // namespace qov::model
