/*
 * Scripts the store operations that an upload uses. An operation notes its name and takes a
 * scripted error in take(), may throw in throwIfScripted(), copies the data to answer with under
 * the mutex and queues a closure through answer(). The worker in run() calls the closures in call
 * order, outside the mutex, and pauses between them while held_ is set. setExamStatus() differs:
 * apart from a scripted throw, it is left to FakeStorage.
 */
#include "gui/upload/testing/FakeUploadStore.h"

#include <stdexcept>

namespace qov::test {

FakeUploadStore::FakeUploadStore() : worker_([this] { run(); }) {}

// Setting stop_ ends the wait even during a hold, and run() returns only when the queue is empty.
// Held answers are therefore delivered before join() comes back, so whatever their callbacks use
// must still exist here.
FakeUploadStore::~FakeUploadStore() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        held_ = false;
    }
    changed_.notify_all();
    worker_.join();
}

void FakeUploadStore::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The hold is checked before each answer, so one already being delivered finishes and the
        // next one waits.
        changed_.wait(lock, [this] { return stop_ || (!held_ && !answers_.empty()); });
        if (answers_.empty()) {
            return;
        }
        std::function<void()> next = std::move(answers_.front());
        answers_.pop_front();
        // Unlocked for the call, as a callback may go on to the next store operation, which locks
        // the mutex again.
        lock.unlock();
        next();
        lock.lock();
    }
}

void FakeUploadStore::throwIfScripted(const std::string& op) {
    std::string what;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // An operation without a script gets an empty queue here, which reads as nothing to throw.
        // Scripts are used up one per call: two throwNext() calls make the next two calls throw.
        auto& scripted = throws_[op];
        if (scripted.empty()) {
            return;
        }
        what = scripted.front();
        scripted.pop_front();
    }
    throw std::runtime_error(what);
}

MaybeError FakeUploadStore::take(const std::string& op) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Noted before the outcome is known, so calls that fail or throw also appear in uploadCalls().
    calls_.push_back(op);
    auto& scripted = failures_[op];
    if (scripted.empty()) {
        return boost::none;
    }
    MaybeError error = scripted.front();
    scripted.pop_front();
    return error;
}

void FakeUploadStore::answer(std::function<void()> f) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(f));
    }
    changed_.notify_all();
}

void FakeUploadStore::setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                    const boost::optional<QString>& note, Done done) {
    // Does not pass through take(), so the call is missing from uploadCalls() and failUploadNext()
    // has no effect on it. After a throw the base class is not reached.
    throwIfScripted("setExamStatus");
    FakeStorage::setExamStatus(examID, status, when, note, std::move(done));
}

void FakeUploadStore::loadStatus(const std::vector<QUuid>&, StatusDone done) {
    const MaybeError error = take("loadStatus");
    // Comes after take(), so if both an error and a throw are scripted for this operation, one
    // call uses up both and the throw wins. The callback is then never called.
    throwIfScripted("loadStatus");
    answer([done = std::move(done), error] { done(error, {}); });
}

void FakeUploadStore::loadShare(const QUuid&, ShareDone done) {
    const MaybeError error = take("loadShare");
    throwIfScripted("loadShare");
    std::shared_ptr<const exam::Share> share;
    if (!error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Copied at the call, not at delivery: a setShare() during a hold affects later calls
        // only.
        share = share_;
    }
    answer([done = std::move(done), error, share] { done(error, share); });
}

void FakeUploadStore::loadCines(const QUuid&, CinesDone done) {
    const MaybeError error = take("loadCines");
    throwIfScripted("loadCines");
    std::vector<exam::CineStatus> cines;
    if (!error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        cines = cines_;
    }
    answer([done = std::move(done), error, cines] { done(error, cines); });
}

void FakeUploadStore::filePath(const QString& fileName, PathDone done) {
    MaybeError error = take("filePath");
    throwIfScripted("filePath");
    QString path;
    if (!error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = paths_.find(fileName);
        if (found == paths_.end()) {
            error = QStringLiteral("No such file");
        } else {
            path = found->second;
        }
    }
    answer([done = std::move(done), error, path] { done(error, path); });
}

void FakeUploadStore::loadImages(const QUuid&, const std::vector<QUuid>& cineIDs, bool captures,
                                 ImagesDone done) {
    MaybeError error = take("loadImages");
    // A scripted error goes first; this one applies only when none was set.
    if (captures && !error) {
        // The store reads the ids as captures then: this one keeps bundles per cine only.
        error = QStringLiteral("No cine bundles for capture ids");
    }
    throwIfScripted("loadImages");
    std::vector<patient::LoadedImagesPtr> bundles;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Noted even when the answer will be an error, but not when the call throws above.
        imageRequests_.push_back(cineIDs);
        for (const QUuid& id : cineIDs) {
            const auto found = images_.find(id);
            // Ids without a bundle leave no gap: for A, B, C with only A and C set, the answer is
            // A's and C's bundles, so positions need not match the ids asked for.
            if (found != images_.end()) {
                bundles.push_back(found->second);
            }
        }
    }
    answer([done = std::move(done), error, bundles] {
        done(error, error ? std::vector<patient::LoadedImagesPtr>() : bundles);
    });
}

void FakeUploadStore::setShare(std::shared_ptr<const exam::Share> share) {
    const std::lock_guard<std::mutex> lock(mutex_);
    share_ = std::move(share);
}

void FakeUploadStore::setCines(std::vector<exam::CineStatus> cines) {
    const std::lock_guard<std::mutex> lock(mutex_);
    cines_ = std::move(cines);
}

void FakeUploadStore::setImages(const QUuid& cineID, patient::LoadedImagesPtr images) {
    const std::lock_guard<std::mutex> lock(mutex_);
    images_[cineID] = std::move(images);
}

void FakeUploadStore::dropImages(const QUuid& cineID) {
    const std::lock_guard<std::mutex> lock(mutex_);
    images_.erase(cineID);
}

void FakeUploadStore::setPath(const QString& fileName, const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_[fileName] = path;
}

void FakeUploadStore::failUploadNext(const std::string& op, const QString& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Errors queue per name, and a name that no operation passes to take() stays queued without
    // effect.
    failures_[op].push_back(error);
}

void FakeUploadStore::throwNext(const std::string& op, const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    throws_[op].push_back(what);
}

void FakeUploadStore::holdUploads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void FakeUploadStore::releaseUploads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    // The worker may be asleep with answers queued, and a change of held_ alone does not wake it.
    changed_.notify_all();
}

std::vector<std::string> FakeUploadStore::uploadCalls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::vector<QUuid>> FakeUploadStore::imageRequests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return imageRequests_;
}

} // namespace qov::test
