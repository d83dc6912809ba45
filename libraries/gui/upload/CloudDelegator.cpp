/*
 * Carries exams from a request to upload through repeated rounds until each upload is finished or
 * given up. An upload is recorded in transfers_ when asked for, waits in queued_ under its exam's
 * id, and moves to attempts_ under its upload id when a tick starts the chain with a share request
 * to the store. The end of an attempt is posted back through the function queue and either
 * requeues the exam or lets settle close the upload. Code that takes an upload out of queued_ or
 * attempts_ must do so before calling settle, which ends only what it finds in neither. The maps
 * carry no lock, so they belong to the delegator's thread.
 */
#include "gui/upload/CloudDelegator.h"

#include "core/patient/IStorage.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/patient/LogIfError.h"
#include "gui/upload/CloudCallbacks.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/UploadAttempt.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>
#include <exception>
#include <iterator>

namespace qov::upload {

namespace {
constexpr std::int32_t queuedForCloud = 2;
constexpr std::int32_t completeNotQueued = 1;
// An upload that ended without success: no start queues it again.
constexpr std::int32_t failedForCloud = 4;
} // namespace

CloudDelegator::CloudDelegator(PropertyQt<bool>& online,
                               const std::shared_ptr<FunctionQueue>& queue, cloud::ICloud& cloud,
                               patient::IStorage* storage, QObject* parent, int tickMs)
    : QObject(parent), queue_(queue), cloud_(cloud), store_(storage), online_(online.get()) {
    // A coarse timer may drift by about 5 percent, so the default 2000 ms tick can come some 100
    // ms early or late.
    timerID_ = startTimer(tickMs, Qt::CoarseTimer);
    // The slot is named as text here, so renaming updateOnlineStatus or changing its argument
    // means changing this line too.
    online.connectByName(this, "updateOnlineStatus", {"bool"});
}

CloudDelegator::~CloudDelegator() = default;

void CloudDelegator::uploadExam(ExamPtr examPtr) {
    if (!examPtr) {
        return;
    }
    const patient::LogIfError logIfError(examPtr->id, QStringLiteral("mark exam as queued"));
    try {
        store_->setExamStatus(examPtr->id, queuedForCloud, QDateTime::currentDateTime(),
                              boost::none, logIfError);
    } catch (const std::exception& e) {
        // As a mark the store refused: logged, and the upload goes on.
        logIfError(QString::fromUtf8(e.what()));
    }
    // Creates an entry with a null upload id if the exam is not queued. Asking twice before a tick
    // therefore keeps one entry and one id: the exam pointer is replaced, transferBegun is emitted
    // once and addUploadItem twice.
    Queued& entry = queued_[examPtr->id];
    entry.exam = examPtr;
    if (entry.uploadID.isNull()) {
        entry.uploadID = QUuid::createUuid();
    }
    if (transfers_.emplace(entry.uploadID, examPtr->id).second) {
        Q_EMIT transferBegun(entry.uploadID, examPtr->id);
    }
    Q_EMIT addUploadItem(entry.uploadID, examPtr);
}

// Going offline only keeps timerEvent from starting new rounds; attempts already running are not
// touched here.
void CloudDelegator::updateOnlineStatus(bool isOnline) {
    if (online_ != isOnline) {
        online_ = isOnline;
        Q_EMIT isOnlineChanged(isOnline);
    }
}

void CloudDelegator::onNewUserInfo(cloud::UserPtr user) {
    const bool changed = user_ && !cloud::sameUser(*user_, user);
    user_ = std::move(user);
    if (!changed) {
        return;
    }
    // Raised before anything is dropped, so that an attempt begun under the old count can no
    // longer requeue its exam when its end arrives.
    ++userGeneration_;
    // The requests waiting for a sign-in were the last user's: dropped, they end their steps.
    std::vector<HeldRequest>().swap(heldDuringSignIn_);
    std::map<QUuid, Queued> dropped;
    // The queue is emptied before the loop because settle leaves alone an upload it still finds in
    // queued_.
    dropped.swap(queued_);
    for (const auto& entry : dropped) {
        settle(entry.second.uploadID);
    }
    // Their attempts end as their transfers stop; the next user's wait for none of them.
    std::vector<QUuid> running;
    // The ids are copied first, since slots run by cancelTransfers could change attempts_ during
    // the walk.
    for (const auto& entry : attempts_) {
        running.push_back(entry.first);
    }
    for (const QUuid& uploadID : running) {
        cancelAttempt(uploadID);
    }
}

// Leaves the entry in attempts_ for onAttemptEnded to remove. The cancelled check makes a second
// cancel of the same attempt emit nothing.
void CloudDelegator::cancelAttempt(const QUuid& uploadID) {
    const auto running = attempts_.find(uploadID);
    if (running != attempts_.end() && !running->second.attempt->cancelled()) {
        running->second.attempt->cancel();
        Q_EMIT cancelTransfers(uploadID);
    }
}

// The exam id argument is ignored; the exam is looked up by upload id in transfers_, where an
// upload that has ended is no longer found.
void CloudDelegator::cancelUpload(QUuid, QUuid uploadID) {
    const auto transfer = transfers_.find(uploadID);
    if (transfer == transfers_.end()) {
        return;
    }
    const QUuid examID = transfer->second;
    // queued_ is keyed by exam, so finding an upload id takes a walk over the entries.
    for (auto it = queued_.begin(); it != queued_.end();) {
        it = it->second.uploadID == uploadID ? queued_.erase(it) : std::next(it);
    }
    const bool running = attempts_.count(uploadID) != 0;
    cancelAttempt(uploadID);
    // Another upload of the exam still asked for keeps its queued mark.
    const bool askedAgain = std::any_of(transfers_.begin(), transfers_.end(), [&](const auto& t) {
        return t.first != uploadID && t.second == examID;
    });
    if (!askedAgain) {
        const patient::LogIfError logIfError(examID, QStringLiteral("mark exam as cancelled"));
        try {
            store_->setExamStatus(examID, failedForCloud, QDateTime::currentDateTime(),
                                  cancelledSendReason(), logIfError);
        } catch (const std::exception& e) {
            logIfError(QString::fromUtf8(e.what()));
        }
    }
    // The exam's own id stands in the item's place, marking the failure as that of the whole exam.
    Q_EMIT failed(uploadID, examID, examID);
    if (!running) {
        // Nothing of it reports any more.
        Q_EMIT attemptEnded(uploadID, examID);
    }
    // With an attempt still running this does nothing, and transferEnded follows from
    // onAttemptEnded.
    settle(uploadID);
}

void CloudDelegator::onSigningIn(bool signingIn) {
    if (signingIn_ == signingIn) {
        return;
    }
    signingIn_ = signingIn;
    if (!signingIn) {
        // The user the sign-in answered is given in this turn, after its end.
        auto ask = [](CloudDelegator* d) { d->askHeldRequests(); };
        WeakFunctionPost<CloudDelegator, decltype(ask)>(std::weak_ptr<const FunctionQueue>(queue_),
                                                        this, ask)();
    }
}

void CloudDelegator::askCloudAfterSignIn(std::function<void()> request) {
    if (signingIn_) {
        heldDuringSignIn_.push_back(HeldRequest{userGeneration_, std::move(request)});
        return;
    }
    request();
}

void CloudDelegator::askHeldRequests() {
    if (signingIn_) {
        return; // another sign-in began: they wait for its end
    }
    // The list is taken out first because a call may start another sign-in and hold new requests,
    // which would otherwise grow the vector being walked.
    std::vector<HeldRequest> held;
    held.swap(heldDuringSignIn_);
    for (HeldRequest& request : held) {
        // Checked before each call: if one of them changes the user, onNewUserInfo clears only the
        // member list, not this local one.
        if (request.userGeneration == userGeneration_) {
            request.call();
        }
    }
}

void CloudDelegator::markExamComplete(const QUuid& examID) {
    store_->setExamStatus(
        examID, completeNotQueued, QDateTime::currentDateTime(), boost::none,
        patient::LogIfError(examID, QStringLiteral("mark exam as complete (no longer queued)")));
    const auto queued = queued_.find(examID);
    if (queued != queued_.end()) {
        const QUuid uploadID = queued->second.uploadID;
        queued_.erase(queued);
        settle(uploadID);
    }
}

void CloudDelegator::requeueExam(const ExamPtr& exam, const QUuid& uploadID) {
    if (exam) {
        // An exam queued already under another upload id stays under that one, which keeps
        // the transfer; this upload id ends here.
        queued_.emplace(exam->id, Queued{exam, uploadID});
        // Does nothing if the entry went in under this upload id, since it is then queued;
        // otherwise it emits transferEnded for this id.
        settle(uploadID);
    }
}

void CloudDelegator::settle(const QUuid& uploadID) {
    const auto found = transfers_.find(uploadID);
    if (found == transfers_.end() || attempts_.count(uploadID) != 0 ||
        std::any_of(queued_.begin(), queued_.end(),
                    [&](const auto& entry) { return entry.second.uploadID == uploadID; })) {
        return;
    }
    const QUuid examID = found->second;
    // Erased before the signal, so a slot that leads back here finds nothing and transferEnded is
    // not emitted twice.
    transfers_.erase(found);
    Q_EMIT transferEnded(uploadID, examID);
}

void CloudDelegator::requeueAfterAttempt(const ExamPtr& exam, const QUuid& uploadID) {
    const auto running = attempts_.find(uploadID);
    if (running == attempts_.end()) {
        requeueExam(exam, uploadID);
        return;
    }
    // The wish is kept on the attempt and comes back as the retry argument of onAttemptEnded.
    running->second.attempt->retryWhenOver();
}

std::shared_ptr<UploadAttempt> CloudDelegator::attempt(const QUuid& uploadID, const ExamPtr& exam) {
    const auto running = attempts_.find(uploadID);
    return running != attempts_.end() ? running->second.attempt : beginAttempt(uploadID, exam);
}

std::shared_ptr<const UploadAttempt> CloudDelegator::currentAttempt(const QUuid& uploadID) const {
    const auto running = attempts_.find(uploadID);
    return running != attempts_.end() ? running->second.attempt : nullptr;
}

bool CloudDelegator::roundRunning(const QUuid& examID) const {
    return std::any_of(attempts_.begin(), attempts_.end(),
                       [&](const auto& entry) { return entry.second.examID == examID; });
}

std::shared_ptr<UploadAttempt> CloudDelegator::beginAttempt(const QUuid& uploadID,
                                                            const ExamPtr& exam) {
    // The serial tells successive attempts of one upload id apart. If attempt 5 was replaced by 6,
    // a late end of 5 does not match and leaves 6 in attempts_.
    const std::uint64_t serial = ++attemptSerial_;
    auto ended = [uploadID, exam, serial, generation = userGeneration_](CloudDelegator* d,
                                                                        bool retry) {
        d->onAttemptEnded(uploadID, exam, serial, generation, retry);
    };
    auto attempt = std::make_shared<UploadAttempt>(
        serial, WeakFunctionPost<CloudDelegator, decltype(ended)>(
                    std::weak_ptr<const FunctionQueue>(queue_), this, ended));
    attempts_[uploadID] = Running{attempt, exam ? exam->id : QUuid()};
    return attempt;
}

void CloudDelegator::onAttemptEnded(const QUuid& uploadID, const ExamPtr& exam,
                                    std::uint64_t serial, std::uint64_t userGeneration,
                                    bool retry) {
    const auto running = attempts_.find(uploadID);
    if (running != attempts_.end() && running->second.attempt->serial() == serial) {
        attempts_.erase(running);
        Q_EMIT attemptEnded(uploadID, exam ? exam->id : QUuid());
    }
    // A retry of the last user's upload is not made for the next one.
    if (retry && userGeneration == userGeneration_) {
        // Must come before settle: once requeued, the upload keeps its transfers_ entry. The other
        // way round, transferEnded would be emitted and the next round would run as an upload that
        // cancelUpload cannot find.
        requeueExam(exam, uploadID);
    }
    settle(uploadID);
}

void CloudDelegator::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerID_ || !online_) {
        return;
    }
    // The chain's callbacks may requeue while we walk: take the queue first.
    std::map<QUuid, Queued> starting;
    starting.swap(queued_);
    // One round of an exam at a time: an entry whose exam still runs under another upload
    // id waits for that round to end. The round's retry then finds it queued and keeps it.
    for (auto it = starting.begin(); it != starting.end();) {
        // Say exam E runs under upload A and is asked for again as B: B is put back at each tick
        // while A runs. If A ends with a retry, requeueExam finds E queued under B, A is settled,
        // and B starts at a later tick.
        if (roundRunning(it->first)) {
            // The iterator steps on before its node leaves the map.
            queued_.insert(starting.extract(it++));
        } else {
            ++it;
        }
    }
    for (const auto& [examID, entry] : starting) {
        // The attempt must exist before the store is asked, so that the chain's steps find it and
        // settle does not take the upload for finished.
        beginAttempt(entry.uploadID, entry.exam);
        // The captured references point into starting and are good only while this function runs.
        callStore(this, entry.uploadID, examID, examID, "load sharing information",
                  [this, &id = examID, &queued = entry] {
                      store_->loadShare(id, makeShareCallback(this, queued.uploadID, queued.exam));
                  });
    }
}

} // namespace qov::upload

#include "moc_CloudDelegator.cpp"
