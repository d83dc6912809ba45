#pragma once

// The DICOM upload of finished exams: the exam's captures written as DICOM files into a
// temporary folder, then sent to the server on one association; the folder is removed off
// the GUI thread once nothing uses it. Each upload is announced with a fresh upload id,
// reported per capture, and its destination's status is stored.

#include "core/exam/ExamMetaTypes.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/file/ExportTypes.h"
#include "gui/process/capture/LoadedCapture.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov::file {
class ExportQueue;
}

namespace qov::upload {
class Accumulator;
class CompletedController;
class CompletedModel;
class UploadModel;
} // namespace qov::upload

namespace qov::dicom {

class FolderRemover;
class InstitutionServers;
class Network;

struct UploaderOptions {
    process::OverlayChoices choices;
    process::HeaderDemographics demographics;
    /// The picture size where the server names none.
    QSize defaultSize{800, 800};
    /// Draws the images (the application's drawing by default).
    file::RenderImage render = file::renderForExport;
    /// Called on the thread that removed a send's staged folder, once it is gone (tests
    /// watch it).
    std::function<void(const QString& folder)> stagedRemoved;
};

class Uploader : public QObject {
    Q_OBJECT
public:
    /// Builds the images of one capture from what the store loaded.
    using BuildImages = process::BuildImages;

    Uploader(Network& network, const PropertyQt<cloud::DicomServersPtr>& servers,
             patient::IStorage* storage, BuildImages build, UploaderOptions options = {},
             QObject* parent = nullptr);
    /// Lets the file being written finish and drops the writes queued; sends nothing more: the
    /// sends under way are cancelled, their stored status left as it is.
    ~Uploader() override;

Q_SIGNALS:
    void addDicomItem(QUuid uploadID, qov::ExamPtr examPtr, QString appEntityTitle,
                      QString ipAddress);
    void progress(QUuid uploadID, QUuid examID, QUuid captureID, qlonglong done, qlonglong total);
    void succeeded(QUuid uploadID, QUuid examID, QUuid captureID);
    /// Once per upload, for the first capture that failed (the exam's id without captures).
    void failed(QUuid uploadID, QUuid examID, QUuid captureID);
    /// No configured server has the destination's AE title and address.
    void serverNotFound(qov::ExamPtr examPtr);
    /// The upload was asked for: until `transferEnded` it reads the exam from the store.
    void transferBegun(QUuid uploadID, QUuid examID);
    /// The upload succeeded, failed or was cancelled: it reads nothing more of the exam.
    void transferEnded(QUuid uploadID, QUuid examID);

public Q_SLOTS:
    void dicomUpload(qov::ExamPtr examPtr, qov::cloud::DicomServer dicomServer);
    /// Resumes an unfinished destination with the configured server of that AE title and
    /// address; one being sent already is left to that send.
    void matchDicomServer(qov::ExamPtr examPtr, QString appEntityTitle, QString ipAddress);
    /// Drops the running upload of that id: no further reports, its queued writes dropped, its
    /// send cancelled (dropped unsent, or its association aborted), the destination stored as
    /// failed by a cancel, which is not resumed at start-up. Other uploads of the exam to the same
    /// destination go on.
    void cancelDicomUpload(QUuid examID, QString appEntityTitle, QString ipAddress, QUuid uploadID);
    /// After a change of user, the first list that arrives is that user's: the resumes
    /// asked for in between go ahead with it.
    void setDicomServers(cloud::DicomServersPtr dicomServers);
    /// The signed-in user; the first one given is no change. A change of user (a sign-out, or
    /// another user) cancels the last user's sends, running or waiting, with their stored status
    /// left as it is, and holds every resume until the next user's server list has arrived.
    void onNewUserInfo(qov::cloud::UserPtr user);
    void setOverlayOptions(qov::process::OverlayChoices options);
    void setDemographicFields(qov::process::HeaderDemographics demographicFields);

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;

    void onImagesLoaded(const JobPtr& job, const exam::Series& series, int seriesIndex,
                        int captureIndex, const patient::MaybeError& error,
                        const std::vector<patient::LoadedImagesPtr>& images);
    void onWritten(const JobPtr& job, const QUuid& captureID,
                   const boost::optional<std::string>& error);
    void onWriteProgress(const JobPtr& job, const QUuid& captureID, long long done,
                         long long total);
    void send(const JobPtr& job);
    void onSent(const JobPtr& job, const boost::optional<QString>& error);
    void fail(const JobPtr& job, const QUuid& itemID, const QString& reason);
    /// Forgets the job: it reports nothing more.
    void end(const JobPtr& job);
    void setStatus(const Job& job, std::int32_t status, const boost::optional<QString>& reason);

    Network& network_;
    patient::IStorage* storage_;
    BuildImages build_;
    UploaderOptions options_;
    cloud::DicomServersPtr servers_;
    /// Unset until the first user is given, which is no change.
    boost::optional<cloud::UserPtr> user_;
    /// The user changed and that user's server list has not arrived yet.
    bool awaitingServers_ = false;
    struct Resume {
        ExamPtr exam;
        QString appEntityTitle;
        QString ipAddress;
    };
    /// Resumes asked for while the server list is awaited, in order.
    std::vector<Resume> held_;
    std::map<QUuid, JobPtr> jobs_;
    std::shared_ptr<const FunctionQueue> functionQueue_;
    /// Shared with the jobs, which may outlive this object: the last one to go waits for it.
    std::shared_ptr<FolderRemover> remover_;
    // Last: its worker finishes the writes while the rest still exists.
    std::unique_ptr<file::ExportQueue> writer_;
};

/// The upload road: uploads asked from the completed list (through the server list) or
/// resumed by the controller; reports through `accumulator` (the DICOM uploads' own) to the
/// transfer list and the completed list; the transfer list's cancel, retry and success;
/// destinations without a server shown as failed; each upload held against the purge while
/// it lasts.
void connectUpload(Uploader& uploader, InstitutionServers& servers,
                   upload::Accumulator& accumulator, upload::UploadModel& transfers,
                   upload::CompletedController& controller, upload::CompletedModel& completed);

} // namespace qov::dicom
