#pragma once

// Uploads finished exams to the cloud: keeps the exams waiting for upload and, on every
// tick while online, starts the upload chain for each of them, one round of an exam at a
// time.

#include "core/exam/Exam.h"
#include "core/patient/LoadedImages.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/link/CloudReply.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/transfer/S3Info.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov::cloud {
class ICloud;
}
namespace qov::patient {
class IStorage;
}

namespace qov::upload {

class UploadAttempt;

class CloudDelegator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
public:
    /// `tickMs` is the interval of the upload tick; the application keeps the default.
    CloudDelegator(PropertyQt<bool>& online, const std::shared_ptr<FunctionQueue>& queue,
                   cloud::ICloud& cloud, patient::IStorage* storage, QObject* parent = nullptr,
                   int tickMs = 2000);
    ~CloudDelegator() override;

    bool isOnline() const { return online_; }

    /// Marks the exam complete (no longer queued) in the store and drops it from the queue.
    void markExamComplete(const QUuid& examID);
    /// Queues the exam under this upload id unless it is queued already.
    void requeueExam(const ExamPtr& exam, const QUuid& uploadID);
    /// The chain's retry: requeues the exam once the upload's current attempt is over, so
    /// that no transfer of it is still running when the next one starts.
    void requeueAfterAttempt(const ExamPtr& exam, const QUuid& uploadID);
    /// The current attempt of the upload, begun at its tick; a new one when there is none.
    std::shared_ptr<UploadAttempt> attempt(const QUuid& uploadID, const ExamPtr& exam);
    /// The current attempt of the upload; null when there is none.
    std::shared_ptr<const UploadAttempt> currentAttempt(const QUuid& uploadID) const;

    /// Counts the changes of the signed-in user; a step of the chain begun under an earlier
    /// count does nothing.
    std::uint64_t userGeneration() const { return userGeneration_; }

    /// Makes a request of the chain to the cloud: at once, or, while a sign-in is under way,
    /// once it has ended, and then only if the signed-in user is still the one it was made for.
    /// A request dropped so ends its step unanswered.
    void askCloudAfterSignIn(std::function<void()> request);

    const std::shared_ptr<FunctionQueue>& functionQueue() const { return queue_; }
    cloud::ICloud& cloud() const { return cloud_; }
    patient::IStorage* store() const { return store_; }

Q_SIGNALS:
    void isOnlineChanged(bool isOnline);
    /// One transfer of the upload `uploadID`.
    void queueCineUpload(QUuid cineID, qov::patient::LoadedImagesPtr images,
                         qov::cloud::S3InfoPtr s3InfoPtr, qov::cloud::CallbackProgress progress,
                         qov::cloud::Callback callback, QUuid uploadID);
    void queueRawUpload(QString filename, qov::cloud::S3InfoPtr s3InfoPtr,
                        qov::cloud::CallbackProgress progress, qov::cloud::Callback callback,
                        QUuid uploadID);
    /// The transfers queued for the upload are to stop, waiting or moving.
    void cancelTransfers(QUuid uploadID);
    void addUploadItem(QUuid uploadID, qov::ExamPtr examPtr);
    void progress(QUuid uploadID, QUuid examID, QUuid cineID, qlonglong bytesSent,
                  qlonglong totalBytes);
    void succeeded(QUuid uploadID, QUuid examID, QUuid cineID);
    void failed(QUuid uploadID, QUuid examID, QUuid cineID);
    /// Nothing of the upload's attempt is pending any more: no answer and no transfer, so
    /// no item of it reports again. A retry announces every item afresh.
    void attemptEnded(QUuid uploadID, QUuid examID);
    /// The upload was asked for: until `transferEnded` it is queued or running, and reads
    /// the exam from the store.
    void transferBegun(QUuid uploadID, QUuid examID);
    /// The upload is neither queued nor running any more (done, failed or given up).
    void transferEnded(QUuid uploadID, QUuid examID);

public Q_SLOTS:
    /// Queues the exam. While a round of it still runs under another upload id, the new
    /// entry waits in the queue for that round's end, so that no item is sent twice at once.
    void uploadExam(qov::ExamPtr examPtr);
    void updateOnlineStatus(bool isOnline);
    /// The transfer list's cancel of a running row: the upload, queued or running, ends. Its
    /// waiting transfers are dropped unsent and its moving ones aborted; it reports no success,
    /// is reported failed and, unless another upload of the exam is still asked for, stored as
    /// failed (cancelled), which no start resumes by itself. An upload that ended already is
    /// left alone.
    void cancelUpload(QUuid examID, QUuid uploadID);
    /// The signed-in user; the first one given is no change. A change of user (a sign-out, or
    /// another user) ends the last user's work: queued and requeued exams are dropped, the
    /// running attempts' transfers stop, waiting or moving, and their steps do nothing more, so
    /// nothing of theirs is sent with the next user's token, reported uploaded, or waited for by
    /// the next user's. Their stored status stays queued, for their user's next sign-in.
    void onNewUserInfo(qov::cloud::UserPtr user);
    /// Whether a sign-in is under way, from its request until its answer. Meanwhile the cloud
    /// may already act for the user it signs in, whom the delegator has not been given yet: the
    /// chain's requests to the cloud wait until the turn after the sign-in ends, by when the user
    /// it answered has been given.
    void onSigningIn(bool signingIn);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Queued {
        ExamPtr exam;
        QUuid uploadID;
    };

    struct Running {
        std::shared_ptr<UploadAttempt> attempt;
        QUuid examID;
    };

    std::shared_ptr<UploadAttempt> beginAttempt(const QUuid& uploadID, const ExamPtr& exam);
    /// Whether an attempt of the exam, under any upload id, is not over yet.
    bool roundRunning(const QUuid& examID) const;
    /// Ends the upload once it is neither queued nor running.
    void settle(const QUuid& uploadID);
    void onAttemptEnded(const QUuid& uploadID, const ExamPtr& exam, std::uint64_t serial,
                        std::uint64_t userGeneration, bool retry);
    void askHeldRequests();
    /// The upload's running attempt, if any, ends doing nothing more; its transfers stop.
    void cancelAttempt(const QUuid& uploadID);

    /// A request of the chain to the cloud held while a sign-in was under way.
    struct HeldRequest {
        std::uint64_t userGeneration;
        std::function<void()> call;
    };

    std::shared_ptr<FunctionQueue> queue_;
    cloud::ICloud& cloud_;
    patient::IStorage* store_;
    bool online_;
    std::map<QUuid, Queued> queued_;
    /// The attempt under way of each upload id.
    std::map<QUuid, Running> attempts_;
    /// The exam of each upload that is queued or running, by upload id.
    std::map<QUuid, QUuid> transfers_;
    std::uint64_t attemptSerial_ = 0;
    /// Unset until the first user is given, which is no change.
    boost::optional<cloud::UserPtr> user_;
    std::uint64_t userGeneration_ = 0;
    bool signingIn_ = false;
    /// The chain's requests to the cloud made while a sign-in was under way.
    std::vector<HeldRequest> heldDuringSignIn_;
    int timerID_ = 0;
};

} // namespace qov::upload
