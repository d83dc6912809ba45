#pragma once

// The list of transfers of finished exams (cloud uploads, DICOM uploads, local exports):
// each shown while it runs or failed and for about an hour after it succeeded, with cancel,
// retry, counts and a notification when it ends. The transfers themselves run elsewhere.

#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enums/types/UploadEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/exam/Exam.h"
#include "core/qt/PropertyQt.h"
#include "gui/listmodel/Vector.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <variant>

namespace qov::model {
class AnimatedSortProxy;
}

namespace qov::upload {

struct CloudDestination {};
struct DicomDestination {
    QString appEntityTitle;
    QString ipAddress;
};
struct ExportDestination {
    process::ExportFormat format = process::ExportFormat::dicom;
};
using Destination = std::variant<CloudDestination, DicomDestination, ExportDestination>;

bool operator==(const CloudDestination&, const CloudDestination&);
bool operator==(const DicomDestination& a, const DicomDestination& b);
bool operator==(const ExportDestination& a, const ExportDestination& b);

struct UploadInfo {
    QUuid uploadID;
    ExamPtr exam;
    Destination destination;
    Status status = Status::none;
    int percent = 0;
    QDateTime startDateTime;
    QDateTime uploadedDateTime;
};

enum class UploadRoles : int {
    uploadID = 257,
    workflowTypes,
    patientID,
    patientName,
    examDateTime,
    destination,
    percent,
    status,
    startDateTime,
    uploadedDateTime,
    destinationType,
};

class UploadModel : public model::Vector<UploadInfo, UploadRoles> {
    Q_OBJECT
    Q_PROPERTY(QVariant sortedList READ sortedList CONSTANT)
    Q_PROPERTY(
        int inProgressUploadCount READ inProgressUploadCount NOTIFY inProgressUploadCountChanged)
    Q_PROPERTY(int failedUploadCount READ failedUploadCount NOTIFY failedUploadCountChanged)

public:
    using Clock = std::function<QDateTime()>;

    /// `clock` gives the current local time (by default the system's); `cleanupMs` is the
    /// interval of the clean-up of succeeded rows, which the application keeps.
    UploadModel(const PropertyQt<QString>& patientDir, QObject* parent = nullptr, Clock clock = {},
                int cleanupMs = 900000);
    ~UploadModel() override;

    QHash<int, QByteArray> roleNames() const override;

    QVariant sortedList() const;
    model::AnimatedSortProxy* sortedProxy() const noexcept { return sorted_; }
    int inProgressUploadCount() const noexcept { return inProgress_.get(); }
    int failedUploadCount() const noexcept { return failed_.get(); }

    /// Removes the row; while its transfer runs, emits that transfer's cancel first.
    Q_INVOKABLE void removeUploadItem(QUuid uploadID);
    /// Asks for the transfer again and removes the row, unless the retry announced the same
    /// upload again, whose row it then is.
    Q_INVOKABLE void reuploadItem(QUuid uploadID);

Q_SIGNALS:
    void inProgressUploadCountChanged(int inProgressUploadCount);
    void failedUploadCountChanged(int failedUploadCount);
    /// The cancels of a running row; the upload id names the send the row stands for, so
    /// that another send of the exam to the same place goes on.
    void cancelDicomUpload(QUuid examID, QString appEntityTitle, QString ipAddress, QUuid uploadID);
    void cancelCloudUpload(QUuid examID, QUuid uploadID);
    void cancelExport(QUuid examID, qov::process::ExportFormat format, QUuid uploadID);
    void retryDicomUpload(qov::ExamPtr examPtr, QString appEntityTitle, QString ipAddress);
    void retryCloudUpload(qov::ExamPtr examPtr);
    void retryExport(qov::ExamPtr examPtr, qov::process::ExportFormat format);
    void notify(qov::NotificationType type, QString message);
    void dicomSucceeded(QUuid examID, QString appEntityTitle, QString ipAddress);

public Q_SLOTS:
    void addCloudItem(QUuid uploadID, qov::ExamPtr examPtr);
    void addDicomItem(QUuid uploadID, qov::ExamPtr examPtr, QString appEntityTitle,
                      QString ipAddress);
    void addExportItem(QUuid uploadID, qov::ExamPtr examPtr, qov::process::ExportFormat format);
    void progress(QUuid uploadID, int percent);
    void succeeded(QUuid uploadID);
    void failed(QUuid uploadID);

private Q_SLOTS:
    void onPatientDirChanged(QString patientDir);

protected:
    QVariant roleData(const UploadInfo& item, UploadRoles role) const override;
    void timerEvent(QTimerEvent* event) override;

private:
    void add(const QUuid& uploadID, const ExamPtr& exam, Destination destination);
    int rowOf(const QUuid& uploadID) const;
    void removeRow(int row);
    void updateCounts();
    QString endText(const char* source, const UploadInfo& item) const;

    Clock clock_;
    model::AnimatedSortProxy* sorted_ = nullptr;
    PropertyQt<int> inProgress_;
    PropertyQt<int> failed_;
    int timerId_ = 0;
    /// The upload whose retry is being asked, and whether the retry announced it again.
    QUuid retrying_;
    bool reannounced_ = false;
};

/// The destination's text as the list shows it.
QString destinationText(const Destination& destination);

/// Registers the types of the transfer list's signals and slots; once.
void registerUploadModelTypes();

} // namespace qov::upload
