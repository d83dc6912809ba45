/*
 * Every storage operation takes the same path on the caller's thread: it fills a Call, hands it to
 * record, which logs it and picks the outcome, and queues a closure through answer. The worker in
 * run then invokes the closures one at a time, in queue order. Error and data are fixed when the
 * call is made, so failNext, setSpace and setExams have to come before the call they should
 * affect, even while answers are held. One mutex guards all shared state, and one condition
 * variable wakes both the worker and drain.
 */
#include "gui/model/testing/FakeStorage.h"

namespace qov::test {

// The worker starts using the mutex, queue and flags at once, so worker_ has to stay the last
// member declared in the class.
FakeStorage::FakeStorage() : worker_([this] { run(); }) {}

FakeStorage::~FakeStorage() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Lifting the hold lets the worker finish what is queued: with two answers held back, both
        // still run before the join returns.
        held_ = false;
    }
    changed_.notify_all();
    worker_.join();
}

void FakeStorage::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The predicate is tested under the mutex, so a change made just before the worker goes to
        // sleep is not missed.
        changed_.wait(lock, [this] { return stop_ || (!held_ && !answers_.empty()); });
        // Stopping alone does not end the loop; answers still in the queue are run first.
        if (answers_.empty() || held_) {
            return; // stopping
        }
        std::function<void()> next = std::move(answers_.front());
        answers_.pop_front();
        // Set under the same lock that removed the answer, so drain cannot see an empty queue and
        // take the answer for finished.
        running_ = true;
        // The callback runs unlocked because it may call the store again, and the mutex is not
        // recursive.
        lock.unlock();
        next();
        lock.lock();
        running_ = false;
        // Wakes drain, which may be waiting for this answer to finish.
        changed_.notify_all();
    }
}

MaybeError FakeStorage::record(Call call) {
    std::lock_guard<std::mutex> lock(mutex_);
    MaybeError error;
    // An operation without a script gets an empty queue here and succeeds. Otherwise each call
    // uses up one error, oldest first.
    auto& scripted = failures_[call.op];
    if (!scripted.empty()) {
        error = scripted.front();
        scripted.pop_front();
    }
    // Moved only now, because call.op was needed above to find the script.
    calls_.push_back(std::move(call));
    return error;
}

void FakeStorage::answer(std::function<void()> f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(f));
    }
    changed_.notify_all();
}

void FakeStorage::spaceUsed(SpaceDone done) {
    Call call;
    call.op = "spaceUsed";
    const MaybeError error = record(call);
    long long bytes = 0;
    {
        // record has already released the mutex; holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        bytes = error ? 0 : space_;
    }
    answer([done = std::move(done), error, bytes] { done(error, bytes); });
}

void FakeStorage::setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                const boost::optional<QString>& note, Done done) {
    Call call;
    call.op = "setExamStatus";
    call.examID = examID;
    call.status = status;
    call.when = when;
    call.note = note;
    const MaybeError error = record(std::move(call));
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::updateExam(ExamPtr exam, Done done) {
    Call call;
    call.op = "updateExam";
    // The id is read before the pointer is moved on the next line. A null exam is logged with a
    // null id.
    call.examID = exam ? exam->id : QUuid();
    call.exam = std::move(exam);
    const MaybeError error = record(std::move(call));
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::loadExams(std::vector<std::int32_t> states, ExamsDone done) {
    Call call;
    call.op = "loadExams";
    call.states = std::move(states);
    const MaybeError error = record(std::move(call));
    std::vector<patient::ExamEntry> exams;
    if (!error) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is copied at call time and is not filtered by the requested states, which are
        // only logged. After a scripted error it stays empty.
        exams = exams_;
    }
    // The lambda is mutable so that its captured list can be moved into the callback.
    answer([done = std::move(done), error, exams = std::move(exams)]() mutable {
        done(error, std::move(exams));
    });
}

void FakeStorage::storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                              ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                              Done done, Extra extra) {
    Call call;
    call.op = "storeImages";
    call.examID = examID;
    call.cine = cine;
    call.probe = probe;
    call.images = std::move(images);
    call.pictograms = std::move(pictograms);
    // Only whether an extra was given is recorded; the function itself is never called.
    call.extraGiven = static_cast<bool>(extra);
    const MaybeError error = record(std::move(call));
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::storeRawData(const QUuid& examID, const exam::CineRef& cine,
                               const QString& fileName, RawDataPtr data, Done done, Extra extra) {
    Call call;
    call.op = "storeRawData";
    call.examID = examID;
    call.cine = cine;
    call.fileName = fileName;
    call.data = std::move(data);
    call.extraGiven = static_cast<bool>(extra);
    const MaybeError error = record(std::move(call));
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::deleteExam(const QUuid& examID, Done done) {
    Call call;
    call.op = "deleteExam";
    call.examID = examID;
    const MaybeError error = record(std::move(call));
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::failNext(const std::string& op, const QString& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Errors queue up per operation: two entries fail the next two calls of it. A name that
    // matches no operation is never used up.
    failures_[op].push_back(error);
}

void FakeStorage::setSpace(long long bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    space_ = bytes;
}

void FakeStorage::setExams(std::vector<patient::ExamEntry> exams) {
    std::lock_guard<std::mutex> lock(mutex_);
    exams_ = std::move(exams);
}

void FakeStorage::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer that is already running is not interrupted; the hold applies from the next one on.
    held_ = true;
}

void FakeStorage::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void FakeStorage::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once while held, since the waiting answers would not run. Calling this from
    // inside an answer blocks unless the store is held, because running_ stays true until that
    // answer returns.
    changed_.wait(lock, [this] { return held_ || (answers_.empty() && !running_); });
}

std::vector<FakeStorage::Call> FakeStorage::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<FakeStorage::Call> FakeStorage::callsOf(const std::string& op) const {
    std::vector<Call> found;
    // calls() returns a copy, so moving entries out of it leaves the log intact.
    for (Call& call : calls()) {
        if (call.op == op) {
            found.push_back(std::move(call));
        }
    }
    return found;
}

} // namespace qov::test
