/*
 * Sends exams to DICOM servers, one job for each exam and destination. dicomUpload splits the exam
 * and requests its captures, onImagesLoaded queues their writes, onWritten counts them down, send
 * hands the staged files to the network and onSent settles the outcome. jobs_ lists the running
 * jobs by upload ID; a cancel or a change of user takes a job out, and steps that arrive later
 * stop when they do not find it. matchDicomServer finds the server for a stored destination, or
 * holds the request while the server list is awaited. connectUpload ties all this to the models.
 */
#include "gui/dicomupload/Uploader.h"

#include "core/exam/ExamStart.h"
#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/FolderRemover.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/ExportQueue.h"
#include "gui/patient/SplitExam.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

namespace qov::dicom {

namespace {

std::string idText(const QUuid& id) {
    return id.toByteArray().toStdString();
}

// Both sides must be set and positive, or the whole fallback is used: 640 by 480 is taken as it
// is, while 640 by 0 gives the fallback and not a mix of the two.
QSize sizeFor(const cloud::DicomServer& server, const QSize& fallback) {
    if (server.image_width && server.image_height && *server.image_width > 0 &&
        *server.image_height > 0) {
        return {*server.image_width, *server.image_height};
    }
    return fallback;
}

} // namespace

// Holds what one upload needs from the first load to its outcome. jobs_ and the callbacks of
// loads, writes and the send share it, so a job taken out of jobs_ keeps its folder until the last
// of them is done.
struct Uploader::Job {
    explicit Job(std::shared_ptr<FolderRemover> remover) : remover(std::move(remover)) {
        // Otherwise QTemporaryDir would delete the files in its own destructor, on whichever
        // thread drops the job last.
        folder.setAutoRemove(false);
    }
    /// The job goes with the last send or write that used its files, on whichever thread that
    /// was: the files go on the remover's. The last job to go waits for the remover.
    ~Job() { releaseFiles(); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    /// Hands the staged files to the remover, once.
    void releaseFiles() {
        // A folder that could not be created has nothing to remove. The flag matters because
        // onSent releases the files early and the destructor calls this again.
        if (folder.isValid() && !released) {
            released = true;
            remover->remove(folder.path());
        }
    }

    std::shared_ptr<FolderRemover> remover;
    QUuid uploadID;
    ExamPtr exam;
    cloud::DicomServer server;
    QSize size;
    QTemporaryDir folder{QDir::temp().filePath(QStringLiteral("dicom-upload-XXXXXX"))};
    std::vector<QUuid> items; ///< the captures, in split order
    std::size_t pending = 0;  ///< captures not written yet
    QUuid failedItem;
    boost::optional<QString> error;
    /// Captures the store could not read, in load order, and why the first could not: the
    /// others are sent without them and the upload then fails.
    std::vector<QUuid> unreadable;
    QString unreadableReason;
    bool released = false;
    Network::SendID send = 0; ///< the network's send, once asked
    /// Set by a cancel: the job's writes not begun are dropped, so the next job's go ahead.
    std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);

    /// Drops its queued writes and stops its send, if any.
    void cancel(Network& network) {
        // The writer was given this same flag with each queued write, so setting it here reaches
        // the writes that still wait.
        dropped->store(true);
        network.cancelStore(send);
    }
};

// Takes the list that the property holds now and follows later ones through connectByName. The
// slot is named there as text, so a rename of setDicomServers must be made in both places.
Uploader::Uploader(Network& network, const PropertyQt<cloud::DicomServersPtr>& servers,
                   patient::IStorage* storage, BuildImages build, UploaderOptions options,
                   QObject* parent)
    : QObject(parent), network_(network), storage_(storage), build_(std::move(build)),
      options_(std::move(options)), servers_(servers.get()),
      functionQueue_(FunctionQueue::create(this)),
      remover_(std::make_shared<FolderRemover>(options_.stagedRemoved)),
      writer_(std::make_unique<file::ExportQueue>(
          std::make_unique<file::DicomWriter>(options_.render), options_.render)) {
    // Qt can pass a signal's arguments through a queued connection only if their types are
    // registered.
    file::registerExportTypes();
    cloud::registerCloudTypes();
    qRegisterMetaType<ExamPtr>("qov::ExamPtr");
    servers.connectByName(this, "setDicomServers");
}

Uploader::~Uploader() {
    // Their stored status stays: the next start sends them again.
    for (const auto& entry : jobs_) {
        entry.second->cancel(network_);
    }
}

void Uploader::setDicomServers(cloud::DicomServersPtr dicomServers) {
    servers_ = std::move(dicomServers);
    // A null list is kept but does not end the wait. An empty list does, and the held requests
    // then end in serverNotFound.
    if (!awaitingServers_ || !servers_) {
        return;
    }
    // Cleared before the loop, or matchDicomServer would put each request back into held_. The
    // swap gives the loop a vector that nothing else changes.
    awaitingServers_ = false;
    std::vector<Resume> held;
    held.swap(held_);
    for (Resume& resume : held) {
        matchDicomServer(std::move(resume.exam), resume.appEntityTitle, resume.ipAddress);
    }
}

void Uploader::onNewUserInfo(cloud::UserPtr user) {
    // The first user to arrive is not a change, so jobs and held requests from before stay as they
    // are.
    const bool changed = user_ && !cloud::sameUser(*user_, user);
    user_ = std::move(user);
    if (!changed) {
        return;
    }
    // The list held now is the last user's, even before the sign-out empties it.
    servers_.reset();
    awaitingServers_ = true;
    held_.clear();
    std::map<QUuid, JobPtr> dropped;
    // jobs_ is empty before the first signal goes out, so a slot that reacts to it finds no old
    // job. No status is stored here: the 1 set at the start remains.
    dropped.swap(jobs_);
    for (const auto& entry : dropped) {
        entry.second->cancel(network_);
        emit transferEnded(entry.second->uploadID, entry.second->exam->id);
    }
}

// Read when a loaded capture is queued for writing, so a change also applies to those captures of
// a running job that are still being loaded.
void Uploader::setOverlayOptions(process::OverlayChoices options) {
    options_.choices = options;
}

void Uploader::setDemographicFields(process::HeaderDemographics demographicFields) {
    options_.demographics = demographicFields;
}

// Starts an upload to the server with this title and address. The port is not compared: if two
// servers differ in the port alone, the first in the list is used. A request for a destination
// that is already running is dropped before anything else is looked at.
void Uploader::matchDicomServer(ExamPtr examPtr, QString appEntityTitle, QString ipAddress) {
    if (!examPtr) {
        return;
    }
    // The completed list is read again on every change of the patient folder: a
    // destination being sent right now is left to that send.
    for (const auto& running : jobs_) {
        const Job& job = *running.second;
        if (job.exam->id == examPtr->id && job.server.application_entity == appEntityTitle &&
            job.server.ip_address == ipAddress) {
            return;
        }
    }
    if (awaitingServers_) {
        const auto same = [&](const Resume& r) {
            return r.exam->id == examPtr->id && r.appEntityTitle == appEntityTitle &&
                   r.ipAddress == ipAddress;
        };
        // The same request can come repeatedly during the wait; it is held once, so that one job
        // starts when the list arrives.
        if (std::none_of(held_.begin(), held_.end(), same)) {
            held_.push_back({std::move(examPtr), appEntityTitle, ipAddress});
        }
        return;
    }
    // A missing list is treated like one without a match, and the exam goes out with
    // serverNotFound.
    if (servers_) {
        for (const cloud::DicomServer& server : *servers_) {
            if (server.application_entity == appEntityTitle && server.ip_address == ipAddress) {
                // The exam is moved just before the return, so the code after the loop still has
                // it for the log and the signal.
                dicomUpload(std::move(examPtr), server);
                return;
            }
        }
    }
    QOV_LOG(warn) << "No configured DICOM server for the destination of exam "
                  << idText(examPtr->id);
    emit serverNotFound(std::move(examPtr));
}

void Uploader::cancelDicomUpload(QUuid examID, QString appEntityTitle, QString ipAddress,
                                 QUuid uploadID) {
    // The upload ID finds the job, and the exam and destination must agree with it as well;
    // otherwise the call does nothing.
    const auto found = jobs_.find(uploadID);
    if (found == jobs_.end()) {
        return;
    }
    // A copy and not a reference into the map, because end erases the entry while the job is still
    // in use.
    const JobPtr job = found->second;
    if (job->exam->id == examID && job->server.application_entity == appEntityTitle &&
        job->server.ip_address == ipAddress) {
        job->cancel(network_);
        // Stored apart from a failure, so that the next start does not send it anyway.
        setStatus(*job, 2, upload::cancelledSendReason());
        end(job);
    }
}

// Starts a job and returns while its captures are still being loaded. The checks before the first
// load each end the job through fail, so an upload that was announced also gets an outcome.
void Uploader::dicomUpload(ExamPtr examPtr, cloud::DicomServer dicomServer) {
    if (!examPtr) {
        return;
    }
    auto job = std::make_shared<Job>(remover_);
    job->uploadID = QUuid::createUuid();
    job->exam = examPtr;
    job->server = std::move(dicomServer);
    job->size = sizeFor(job->server, options_.defaultSize);
    // Listed and announced before the exam is split, so that a failure further down already has an
    // item to be shown on.
    jobs_[job->uploadID] = job;
    emit transferBegun(job->uploadID, examPtr->id);
    emit addDicomItem(job->uploadID, examPtr, job->server.application_entity,
                      job->server.ip_address);
    setStatus(*job, 1, boost::none);

    std::vector<exam::Series> series;
    try {
        series = exam::splitExam(*examPtr);
    } catch (const std::exception& e) {
        // No capture is known yet, so the exam's own ID stands in for the failed item.
        fail(job, examPtr->id, QString::fromUtf8(e.what()));
        return;
    }
    for (const exam::Series& one : series) {
        for (const exam::Capture& capture : one.captures) {
            job->items.push_back(capture.id);
        }
    }
    // With no captures there would be no write to count down, and the job would never end.
    if (job->items.empty()) {
        fail(job, examPtr->id, QStringLiteral("The exam has no captures"));
        return;
    }
    if (!job->folder.isValid()) {
        fail(job, job->items.front(),
             QStringLiteral("No temporary folder: ") + job->folder.errorString());
        return;
    }
    // Every item is known before any of them can end the upload.
    for (const QUuid& item : job->items) {
        emit progress(job->uploadID, examPtr->id, item, 0, 0);
    }
    // Set to the full number before the first load: two series with 3 and 1 captures give 4.
    // Counting up along the way could reach zero early and send an incomplete exam.
    job->pending = job->items.size();
    for (std::size_t s = 0; s < series.size(); ++s) {
        const exam::Series& one = series[s];
        for (std::size_t c = 0; c < one.captures.size(); ++c) {
            // The images-loaded function.
            WeakFunctionPost loaded(
                functionQueue_, this,
                [job, one, s, c](Uploader* self, const patient::MaybeError& e,
                                 const std::vector<patient::LoadedImagesPtr>& i) {
                    self->onImagesLoaded(job, one, static_cast<int>(s), static_cast<int>(c), e, i);
                });
            try {
                storage_->loadImages(one.examId, {one.captures[c].id}, true, loaded);
            } catch (const std::exception& e) {
                // A throw becomes the result of this one capture, so it is counted like any other
                // and the remaining loads go on.
                loaded(patient::MaybeError(QString::fromUtf8(e.what())),
                       std::vector<patient::LoadedImagesPtr>());
            }
        }
    }
}

// Turns one loaded capture into a queued write. A capture that cannot be read is noted and counted
// as done, so that it does not hold up the others.
void Uploader::onImagesLoaded(const JobPtr& job, const exam::Series& series, int seriesIndex,
                              int captureIndex, const patient::MaybeError& error,
                              const std::vector<patient::LoadedImagesPtr>& images) {
    if (jobs_.count(job->uploadID) == 0) {
        return; // cancelled
    }
    const exam::Capture& capture = series.captures[static_cast<std::size_t>(captureIndex)];
    process::LoadedCapture built = process::buildLoadedCapture(build_, series, error, images,
                                                               options_.demographics, capture.id);
    if (built.problem) {
        // Its files may be lost: the exam's other captures still go.
        QOV_LOG(error) << "DICOM upload of exam " << idText(job->exam->id)
                       << " cannot read capture " << idText(capture.id) << ": "
                       << built.problem->toStdString() << "; the send goes on without it";
        if (job->unreadable.empty()) {
            job->unreadableReason = QStringLiteral("Unable to load exam images for captureID: ") +
                                    capture.id.toString() + QStringLiteral(". Error: ") +
                                    *built.problem;
        }
        job->unreadable.push_back(capture.id);
        // Passed on without an error: an error here would fail the whole job in onWritten before
        // anything is sent.
        onWritten(job, capture.id, boost::none);
        return;
    }
    // Copied for the callbacks, which run after the references to the series and its capture have
    // ended.
    const QUuid captureID = capture.id;
    WeakFunctionPost done(functionQueue_, this,
                          [job, captureID](Uploader* self, const boost::optional<std::string>& e) {
                              self->onWritten(job, captureID, e);
                          });
    WeakFunctionPost step(functionQueue_, this,
                          [job, captureID](Uploader* self, long long d, long long t) {
                              self->onWriteProgress(job, captureID, d, t);
                          });
    // The files go into the job's folder, where send collects them. Both callbacks hold the job,
    // and with it the folder, and hand their results to this object's queue. The series and
    // capture indexes count from 0.
    writer_->queueDroppableDicomExport(
        std::make_shared<const std::vector<process::CaptureImage>>(std::move(built.images)),
        ExportInfo{series, capture, seriesIndex, captureIndex, exam::examStart(*job->exam)},
        options_.choices, options_.demographics, job->folder.path(), job->size, false,
        std::make_shared<const std::function<void(const boost::optional<std::string>&)>>(
            std::move(done)),
        std::make_shared<const std::function<void(long long, long long)>>(std::move(step)),
        job->dropped);
}

void Uploader::onWriteProgress(const JobPtr& job, const QUuid& captureID, long long done,
                               long long total) {
    // Written is not sent: the item stays short of its total until the peer stored it.
    if (total >= 1 && jobs_.count(job->uploadID) != 0) {
        emit progress(job->uploadID, job->exam->id, captureID, done, total + 1);
    }
}

// Called once for each capture, written or unreadable; the last call decides what follows. With 3
// captures pending goes 2, 1, 0, and the first two calls return early. The first write error is
// kept and later ones are dropped.
void Uploader::onWritten(const JobPtr& job, const QUuid& captureID,
                         const boost::optional<std::string>& error) {
    if (error && !job->error) {
        job->error = QString::fromStdString(*error);
        job->failedItem = captureID;
    }
    // The count goes down first, for cancelled jobs too. A write error therefore fails the job
    // after the other captures have reported, not while their writes still use the folder.
    if (--job->pending > 0 || jobs_.count(job->uploadID) == 0) {
        return;
    }
    if (job->error) {
        fail(job, job->failedItem, *job->error);
        return;
    }
    // If 1 of 3 captures is unreadable, the other two are sent. If all 3 are, there is nothing to
    // send and the job fails here.
    if (job->unreadable.size() == job->items.size()) {
        fail(job, job->unreadable.front(), job->unreadableReason);
        return;
    }
    send(job);
}

// Sends whatever the writes left in the job's folder. The callback given to the network holds the
// job, so the files stay until the network has finished with them.
void Uploader::send(const JobPtr& job) {
    QStringList files;
    QDirIterator it(job->folder.path(), {QStringLiteral("*.dcm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // QDirIterator promises no order; sorting by path makes the order of sending repeatable.
    files.sort();
    // The network may outlive this object.
    job->send = network_.store(
        job->server, files,
        [self = QPointer<Uploader>(this), job](const boost::optional<QString>& error) {
            if (self) {
                self->onSent(job, error);
            }
        });
}

void Uploader::onSent(const JobPtr& job, const boost::optional<QString>& error) {
    if (jobs_.count(job->uploadID) == 0) {
        return; // cancelled
    }
    // Sent or not, the staged files are done with: they are let go before the outcome is
    // marked, so that on a full disk the room they take comes back as soon as it can.
    job->releaseFiles();
    // A send error counts for the whole exam and is reported on the first capture. There is one,
    // because dicomUpload refuses an exam without captures.
    if (error) {
        fail(job, job->items.front(), *error);
        return;
    }
    if (!job->unreadable.empty()) {
        // With captures A, B and C and B unreadable, A and C are marked as succeeded and the
        // upload then fails on B, with the reason kept from the first unreadable capture.
        for (const QUuid& item : job->items) {
            if (std::find(job->unreadable.begin(), job->unreadable.end(), item) ==
                job->unreadable.end()) {
                emit succeeded(job->uploadID, job->exam->id, item);
            }
        }
        fail(job, job->unreadable.front(), job->unreadableReason);
        return;
    }
    // Success is not stored here. The signals carry it through the accumulator and the transfers
    // model to the controller, as connected in connectUpload.
    end(job);
    for (const QUuid& item : job->items) {
        emit succeeded(job->uploadID, job->exam->id, item);
    }
}

void Uploader::fail(const JobPtr& job, const QUuid& itemID, const QString& reason) {
    QOV_LOG(error) << "DICOM upload of exam " << idText(job->exam->id)
                   << " failed: " << reason.toStdString();
    // The job leaves jobs_ before the failure is signalled, so a retry made in answer is not
    // turned away by matchDicomServer as still running.
    end(job);
    setStatus(*job, 2, reason);
    emit failed(job->uploadID, job->exam->id, itemID);
}

// The caller must hold its own pointer to the job, since the one in jobs_ goes here and the job is
// used again for the signal.
void Uploader::end(const JobPtr& job) {
    // Files written already are sent from the job's own folder: the store is read no more.
    jobs_.erase(job->uploadID);
    emit transferEnded(job->uploadID, job->exam->id);
}

// Stores 1 when a job starts and 2 when it fails or is cancelled, the latter with a reason. A
// status that cannot be stored is logged and does not stop the upload.
void Uploader::setStatus(const Job& job, std::int32_t status,
                         const boost::optional<QString>& reason) {
    const QUuid examID = job.exam->id;
    try {
        storage_->setDicomStatus(examID, job.server.application_entity, job.server.ip_address,
                                 status, QDateTime::currentDateTime(), reason,
                                 [examID, status](const patient::MaybeError& e) {
                                     // Captures copies and not this object, so the store may
                                     // answer after the uploader is gone.
                                     if (e) {
                                         QOV_LOG(error) << "Failed to store DICOM status " << status
                                                        << " of exam " << idText(examID) << ": "
                                                        << e->toStdString();
                                     }
                                 });
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Failed to store DICOM status " << status << " of exam " << idText(examID)
                       << ": " << e.what();
    }
}

// An upload starts in one of two ways: the completed model names a server by ID, which
// InstitutionServers resolves, or the controller names a destination that matchDicomServer looks
// up. If either finds no server, the completed model is told.
void connectUpload(Uploader& uploader, InstitutionServers& servers,
                   upload::Accumulator& accumulator, upload::UploadModel& transfers,
                   upload::CompletedController& controller, upload::CompletedModel& completed) {
    using upload::Accumulator;
    using upload::CompletedModel;
    using upload::UploadModel;
    QObject::connect(&completed, &CompletedModel::dicomUpload, &servers,
                     [&servers](ExamPtr exam, int serverID) {
                         servers.requestUpload(std::move(exam), serverID);
                     });
    QObject::connect(&servers, &InstitutionServers::dicomUpload, &uploader, &Uploader::dicomUpload);
    QObject::connect(&servers, &InstitutionServers::serverNotFound, &completed,
                     &CompletedModel::onServerNotFound);
    QObject::connect(&controller, &upload::CompletedController::matchDicomServer, &uploader,
                     &Uploader::matchDicomServer);
    QObject::connect(&uploader, &Uploader::serverNotFound, &completed,
                     &CompletedModel::onServerNotFound);
    QObject::connect(&uploader, &Uploader::transferBegun, &completed,
                     &CompletedModel::transferBegun);
    QObject::connect(&uploader, &Uploader::transferEnded, &completed,
                     &CompletedModel::transferEnded);

    QObject::connect(&uploader, &Uploader::addDicomItem, &transfers, &UploadModel::addDicomItem);
    // Results for single captures go to the accumulator first. It reports on whole uploads to the
    // transfers model and, by separate signals, to the completed model.
    QObject::connect(&uploader, &Uploader::progress, &accumulator, &Accumulator::itemProgress);
    QObject::connect(&uploader, &Uploader::succeeded, &accumulator, &Accumulator::itemSucceeded);
    QObject::connect(&uploader, &Uploader::failed, &accumulator, &Accumulator::itemFailed);
    QObject::connect(&accumulator, &Accumulator::uploadProgress, &transfers,
                     &UploadModel::progress);
    QObject::connect(&accumulator, &Accumulator::uploadSucceeded, &transfers,
                     &UploadModel::succeeded);
    QObject::connect(&accumulator, &Accumulator::uploadFailed, &transfers, &UploadModel::failed);
    QObject::connect(&accumulator, &Accumulator::completedProgress, &completed,
                     &CompletedModel::dicomProgress);
    QObject::connect(&accumulator, &Accumulator::completedSucceeded, &completed,
                     &CompletedModel::dicomSucceeded);
    QObject::connect(&accumulator, &Accumulator::completedFailed, &completed,
                     &CompletedModel::dicomFailed);

    // Closes the circle: a finished upload is reported to the same controller that requests stored
    // destinations.
    QObject::connect(&transfers, &UploadModel::dicomSucceeded, &controller,
                     &upload::CompletedController::dicomSucceeded);
    // A retry is matched against the current server list, so it uses the server's present settings
    // and runs as a new job with a new upload ID.
    QObject::connect(&transfers, &UploadModel::retryDicomUpload, &uploader,
                     &Uploader::matchDicomServer);
    QObject::connect(&transfers, &UploadModel::cancelDicomUpload, &uploader,
                     &Uploader::cancelDicomUpload);
}

} // namespace qov::dicom

#include "moc_Uploader.cpp"
