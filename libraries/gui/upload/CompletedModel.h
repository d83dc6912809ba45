#pragma once

// The list of completed exams kept on the device: per exam its texts, images, the cloud,
// DICOM and export status, what its institution allows, and a selection. The actions of the
// list become signals; the model also purges uploaded exams after the purge interval, once
// no transfer of the exam is asked for, queued or running.

#include "core/enums/types/ProcessEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/exam/Status.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/listmodel/ConfirmMessage.h"
#include "gui/listmodel/Vector.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/DeleteLater.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QSortFilterProxyModel;

namespace qov::upload {

class CompletedImages;

struct CompletedInfo {
    QUuid examID;
    ExamPtr exam;
    boost::optional<std::int32_t> purgeIntervalSec; ///< the institution's, when it sets one
    bool selected = false;
    bool allowCloud = true;
    bool allowExport = true;
    QVariant dicomListModel;
    std::int32_t cloudUploadStatus = 0;
    std::int32_t dicomUploadStatus = 0;
    std::int32_t mediaExportStatus = 0;
    QDateTime uploadDateTime; ///< the earliest reported cloud or DICOM success
    /// The same since the epoch, converted when first needed: converting a local time reads
    /// the system's zone again each time.
    mutable boost::optional<qint64> uploadMSecs;
    cloud::MaybeID institutionID;
    QDateTime examDateTime; ///< the exam's date, which the sorted view reads often
    /// Made when the list first asks for it: most rows of a long list are never shown.
    mutable LaterPtr<CompletedImages> images;
};

enum class CompletedRoles : int {
    examID = 257,
    selected,
    workflowTypes,
    patientID,
    patientName,
    imageList,
    examDateTime,
    cloudUploadStatus,
    dicomUploadStatus,
    mediaExportStatus,
    timeLeftToPurge,
    willBePurged,
    allowCloud,
    allowExport,
    dicomListModel = 272,
};

class CompletedModel : public model::Vector<CompletedInfo, CompletedRoles> {
    Q_OBJECT
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(bool deleteAvailable READ deleteAvailable NOTIFY deleteAvailableChanged)
    Q_PROPERTY(bool cloudAvailable READ cloudAvailable NOTIFY cloudAvailableChanged)
    Q_PROPERTY(bool exportAvailable READ exportAvailable NOTIFY exportAvailableChanged)
    Q_PROPERTY(QVariant selectedDicomList READ selectedDicomList NOTIFY selectedDicomListChanged)
    Q_PROPERTY(QVariant sortedList READ sortedList CONSTANT)

public:
    using ConfirmDelete = std::function<bool()>;
    using Confirm = std::function<bool(const ConfirmMessage&)>;
    using DicomListFor = std::function<QVariant(const cloud::MaybeID&)>;
    using Clock = std::function<QDateTime()>;

    /// `clock` gives the current local time (by default the system's); `purgeTimerMs` is the
    /// interval of the purge check, which the application keeps.
    CompletedModel(ConfirmDelete confirmDelete, Confirm confirm,
                   const PropertyQt<cloud::UserPtr>& user, DicomListFor dicomListFor,
                   int purgeIntervalSec, QObject* parent = nullptr, Clock clock = {},
                   int purgeTimerMs = 3600000);
    ~CompletedModel() override;

    QHash<int, QByteArray> roleNames() const override;
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;

    int selectedCount() const noexcept { return selectedCount_; }
    bool deleteAvailable() const noexcept { return deleteAvailable_; }
    bool cloudAvailable() const noexcept { return cloudAvailable_; }
    bool exportAvailable() const noexcept { return exportAvailable_; }
    QVariant selectedDicomList() const { return selectedDicomList_; }
    QVariant sortedList() const;
    QSortFilterProxyModel* sortedProxy() const noexcept { return sorted_; }

    Q_INVOKABLE void toggleSelect(QUuid examID);
    Q_INVOKABLE void deselectAll();
    Q_INVOKABLE void openExam(QUuid examID);
    Q_INVOKABLE bool isExamUploading(QUuid examID);
    Q_INVOKABLE void deleteExam(QUuid examID);
    Q_INVOKABLE void deleteSelectedExams();
    Q_INVOKABLE void cloudUploadExam(QUuid examID);
    Q_INVOKABLE void cloudUploadSelectedExams();
    Q_INVOKABLE void mediaExportExam(QUuid examID, int format);
    Q_INVOKABLE void mediaExportSelectedExams(int format);
    Q_INVOKABLE void dicomUploadExam(QUuid examID, int serverID);
    Q_INVOKABLE void dicomUploadSelectedExams(int serverID);
    Q_INVOKABLE bool canSetPurgeInterval(int autoPurgeIntervalsec);

Q_SIGNALS:
    void selectedCountChanged(bool selectedCount);
    void deleteAvailableChanged(bool deleteAvailable);
    void cloudAvailableChanged(bool cloudAvailable);
    void exportAvailableChanged(bool exportAvailable);
    void selectedDicomListChanged(QVariant selectedDicomList);
    void reviewExam(qov::ExamPtr examPtr);
    void deleteExams(std::vector<QUuid> examIDs);
    void cloudUpload(qov::ExamPtr examPtr);
    void mediaExport(std::vector<qov::ExamPtr> exams, qov::process::ExportFormat format);
    void dicomUpload(qov::ExamPtr examPtr, int serverID);
    void examAdded(qov::ExamPtr examPtr);

public Q_SLOTS:
    void addExam(qov::ExamPtr examPtr);
    void replaceExams(std::vector<qov::ExamPtr> exams);
    /// A listed exam's record written again (a capture left it): the row keeps its statuses
    /// and place, and what it sends, exports or shows from now on is this record.
    void replaceExam(qov::ExamPtr examPtr);
    void onExamDeleted(QUuid examID);
    void updateExamStatus(qov::upload::ExamStatusMapPtr statusMapPtr);
    void updateDicomStatus(qov::upload::DicomStatusMapPtr statusMapPtr);
    void updateExportStatus(qov::upload::ExportStatusMapPtr statusMapPtr);
    void cloudProgress(QUuid examID);
    void cloudSucceeded(QUuid examID);
    void cloudFailed(QUuid examID);
    void dicomProgress(QUuid examID);
    void dicomFailed(QUuid examID);
    void dicomSucceeded(QUuid examID);
    void onServerNotFound(qov::ExamPtr examPtr);
    void mediaProgress(QUuid examID);
    void mediaSucceeded(QUuid examID);
    void mediaFailed(QUuid examID);
    void appStartResume(Qt::ApplicationState appState);
    void setPurgeTimeInterval(int settingsPurgeIntervalSec);
    void onNewUserInfo(cloud::UserPtr userInfo);
    /// A transfer of the exam (cloud upload, DICOM send, export) was asked for; the exam is
    /// not purged until it and every other transfer of the exam ended.
    void transferBegun(QUuid uploadID, QUuid examID);
    void transferEnded(QUuid uploadID, QUuid examID);

protected:
    QVariant roleData(const CompletedInfo& item, CompletedRoles role) const override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Kind { cloud, dicom, media };

    CompletedInfo makeRow(const ExamPtr& exam) const;
    /// The first row of the exam; -1 without one.
    int rowOf(const QUuid& examID) const;
    void invalidateIndex() { indexValid_ = false; }
    void setStatus(int row, Kind kind, std::int32_t value, const QDateTime* when = nullptr);
    void report(const QUuid& examID, Kind kind, std::int32_t value, bool purge);
    void refreshSelection();
    void refreshAvailability();
    void refreshDelete();
    void purgeCheck();

    std::int32_t effectiveInterval(const CompletedInfo& row) const;
    bool willBePurged(const CompletedInfo& row) const;
    /// Whether a transfer of the exam is asked for, queued or running.
    bool inTransfer(const QUuid& examID) const { return transfers_.count(examID) != 0; }

    ConfirmDelete confirmDelete_;
    Confirm confirm_;
    int purgeIntervalSec_ = 0;
    QSortFilterProxyModel* sorted_ = nullptr;
    int selectedCount_ = 0;
    bool deleteAvailable_ = false;
    bool cloudAvailable_ = false;
    bool exportAvailable_ = false;
    QVariant selectedDicomList_;
    int purgeTimer_ = 0;
    cloud::UserPtr user_;
    DicomListFor dicomListFor_;
    Clock clock_;
    mutable QHash<QUuid, int> index_;
    mutable bool indexValid_ = false;
    /// The transfers under way of each exam, by upload id; kept apart from the rows, which
    /// come and go with the patient folder while the transfers go on.
    std::map<QUuid, std::set<QUuid>> transfers_;
};

} // namespace qov::upload
