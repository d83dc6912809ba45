/*
 * Plays the cloud for the upload tests. An upload or check call takes the mutex, records itself in
 * calls_ and works out its answer from the script of that moment, then passes a closure to
 * answer(). That puts the closure in answers_, or in waiting_ while the series is held, and the
 * worker thread in run() calls the queued completions one by one. The account operations skip all
 * this and complete with an error on the caller's thread.
 */
#include "gui/upload/testing/FakeCloud.h"

#include "gui/upload/CloudCallbacks.h"

namespace qov::test {

// The thread is the last member, so the mutex, the queue and stop_ exist before run() starts. The
// default scripts are assigned while it already runs, but run() reads neither of them.
FakeCloud::FakeCloud() : worker_([this] { run(); }) {
    check_ = [](const exam::Series&) {
        return Answer{cloud::Error{cloud::ErrorType::notFound, QStringLiteral("Not found")}, {}};
    };
    // The infos come in a fixed order, cines before raw captures: two cines and one raw capture
    // give three infos, the capture's last.
    create_ = [](const exam::Series& series, const std::vector<exam::CineRef>& cines) {
        std::vector<cloud::S3Info> infos;
        for (const exam::CineRef& cine : cines) {
            infos.push_back(infoFor(cine.id));
        }
        for (const auto& raw : exam::rawCaptures(series)) {
            infos.push_back(infoFor(raw.first));
        }
        return Answer{boost::none, infos};
    };
}

// The worker leaves its loop only once answers_ is empty, so answers already queued are still
// delivered before join() returns. Those of a series still held stay in waiting_ and are dropped
// uncalled. A completion must not destroy the fake, as the worker would then join itself.
FakeCloud::~FakeCloud() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// Apart from the url and the fixed texts, the fields are built from the item's id, so a test can
// work out what an item was given and match it.
cloud::S3Info FakeCloud::infoFor(const QUuid& itemID, const QString& url) {
    cloud::S3Info info;
    info.url = url;
    info.key = QStringLiteral("exams/") + itemID.toString(QUuid::WithoutBraces);
    info.date = QStringLiteral("20260101T000000Z");
    info.algorithm = QStringLiteral("AWS4-HMAC-SHA256");
    info.credential = QStringLiteral("CRED-") + itemID.toString(QUuid::WithoutBraces);
    info.signature = QStringLiteral("SIG-") + itemID.toString(QUuid::WithoutBraces);
    info.policy = QStringLiteral("POLICY-") + itemID.toString(QUuid::WithoutBraces);
    return info;
}

void FakeCloud::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !answers_.empty(); });
        // The wait ends on a stop or on work, so an empty queue here means a stop.
        if (answers_.empty()) {
            return;
        }
        std::function<void()> next = std::move(answers_.front());
        answers_.pop_front();
        // The completion runs unlocked because it may start the next call on this fake, which
        // locks the same non-recursive mutex.
        lock.unlock();
        next();
        lock.lock();
    }
}

void FakeCloud::answer(const QUuid& seriesID, std::function<void()> f) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (held_.count(seriesID) != 0) {
            // Needs no wake-up, since the worker does not look at waiting_; other series go on
            // being answered meanwhile.
            waiting_.emplace_back(seriesID, std::move(f));
            return;
        }
        answers_.push_back(std::move(f));
    }
    changed_.notify_all();
}

void FakeCloud::uploadExam(const std::shared_ptr<const exam::Series>& series,
                           const std::vector<exam::CineRef>& cines,
                           const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                           const std::shared_ptr<const exam::Share>& share,
                           UploadCallback completion) {
    Answer result;
    {
        // The script runs under the mutex, so it must not call back into the fake. The block ends
        // before answer(), which locks again. As the result is fixed here, a later setCreate()
        // does not change an answer that is held.
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(Call{false, series->sessionId, cines, share, token_});
        result = create_(*series, cines);
    }
    answer(series->sessionId, [completion = std::move(completion), result] {
        completion(result.first, result.second);
    });
}

void FakeCloud::checkUpload(const exam::Series& series, UploadCallback completion) {
    Answer result;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A check carries neither cines nor a share, so both stay empty in its record.
        calls_.push_back(Call{true, series.sessionId, {}, nullptr, token_});
        result = check_(series);
    }
    answer(series.sessionId, [completion = std::move(completion), result] {
        completion(result.first, result.second);
    });
}

void FakeCloud::setCheck(std::function<Answer(const exam::Series&)> answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    check_ = std::move(answer);
}

void FakeCloud::setCreate(
    std::function<Answer(const exam::Series&, const std::vector<exam::CineRef>&)> answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    create_ = std::move(answer);
}

void FakeCloud::setToken(const QString& token) {
    const std::lock_guard<std::mutex> lock(mutex_);
    token_ = token;
}

void FakeCloud::hold(const QUuid& seriesID) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(seriesID);
}

void FakeCloud::release(const QUuid& seriesID) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Lifting the hold and moving the answers happen under one lock, so a new call for the
        // series cannot overtake the older ones. With A1, B1, A2 waiting, releasing A queues A1
        // then A2 and leaves B1.
        held_.erase(seriesID);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->first == seriesID) {
                answers_.push_back(std::move(it->second));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    }
    changed_.notify_all();
}

std::vector<FakeCloud::Call> FakeCloud::calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

namespace {
cloud::Error unused() {
    return cloud::Error{cloud::ErrorType::notFound, QStringLiteral("Not an upload operation")};
}
} // namespace

void FakeCloud::signIn(const QUrl&, const QString&, const QString&, SignInCallback completion) {
    completion(unused(), {}, {}, {});
}
void FakeCloud::getUserImage(const cloud::UserPtr&, UserImageCallback completion) {
    completion(unused(), 0, {});
}
void FakeCloud::signOut(Completion completion) {
    completion(unused());
}
void FakeCloud::createAccount(const QUrl&, const QString&, const QString&, bool,
                              Completion completion) {
    completion(unused());
}
void FakeCloud::getUserSettings(UserSettingsCallback completion) {
    completion(unused(), {}, {});
}
void FakeCloud::getReviewers(ReviewersCallback completion) {
    completion(unused(), {}, {});
}
void FakeCloud::getDicomServers(DicomServersCallback completion) {
    completion(unused(), {});
}
void FakeCloud::getAnnotationBundles(AnnotationBundlesCallback completion) {
    completion(unused(), {});
}
void FakeCloud::getProtocols(ProtocolsCallback completion) {
    completion(unused(), {});
}
void FakeCloud::getSingleUseToken(int, SingleUseTokenCallback completion) {
    completion(unused(), {});
}
void FakeCloud::getUploadRegions(UploadRegionsCallback completion) {
    completion(unused(), {});
}

} // namespace qov::test
