/*
 * Runs each store operation in two halves. The calling thread records the call and reads or
 * changes the kept records inside keep(), under the mutex; the result is then captured in a
 * closure that answer() queues for the worker thread. An answer therefore shows the records as
 * they were at the call, even if it is held back while later calls change them. One condition
 * variable serves both directions: it wakes the worker when answers arrive, are released or the
 * store stops, and it wakes drain() when an answer has finished.
 */
#include "gui/exammodels/testing/FakeStorage.h"

#include "core/image/Image.h"

#include <algorithm>
#include <stdexcept>

namespace qov::test {

// The thread starts inside the initializer list, so worker_ has to stay the last member: the
// mutex, queue and flags that run() uses are then already built.
FakeStorage::FakeStorage() : worker_([this] { run(); }) {}

// Clears a hold as well as asking for the stop, so that answers still queued run before the join
// and their callers hear back.
FakeStorage::~FakeStorage() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        held_ = false;
    }
    changed_.notify_all();
    worker_.join();
}

void FakeStorage::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A stop does not end the loop by itself: with answers left and no hold the check below
        // fails, and the loop goes on until the queue is empty.
        changed_.wait(lock, [this] { return stop_ || (!held_ && !answers_.empty()); });
        if (answers_.empty() || held_) {
            return; // stopping
        }
        std::function<void()> next = std::move(answers_.front());
        answers_.pop_front();
        // The answer has already left the queue here, so an empty queue does not mean idle;
        // drain() needs this flag to wait for the answer in progress.
        running_ = true;
        // The answer runs unlocked because it may call the store again, and those methods take the
        // same non-recursive mutex.
        lock.unlock();
        next();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

// The work runs with mutex_ held, so it must touch the members directly and not call a method that
// locks. Scripted errors are used up one per call, oldest first: after failNext("updateExam", "a")
// and failNext("updateExam", "b"), the next two updateExam calls answer "a" and "b", and the third
// does its work.
template <class Keep>
MaybeError FakeStorage::keep(Call call, Keep work) {
    std::lock_guard<std::mutex> lock(mutex_);
    MaybeError error;
    auto& scripted = failures_[call.op];
    if (!scripted.empty()) {
        error = scripted.front();
        scripted.pop_front();
    }
    // Recorded before the work runs, so calls that fail appear in calls() too. The operation name
    // was read above, before the call is moved away.
    calls_.push_back(std::move(call));
    if (!error) {
        try {
            work();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    return error;
}

// While the store is held the notification changes nothing, since the worker's condition stays
// false until release().
void FakeStorage::answer(std::function<void()> f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(f));
    }
    changed_.notify_all();
}

namespace {

// Operations that do not concern a single exam leave the id null.
FakeStorage::Call named(const std::string& op, const QUuid& examID = QUuid()) {
    FakeStorage::Call call;
    call.op = op;
    call.examID = examID;
    return call;
}

// Meant for use inside the work given to keep(), which turns the exception into the answer's
// error: a null id with "cine" answers "No cine id".
void needId(const QUuid& id, const char* what) {
    if (id.isNull()) {
        throw std::runtime_error(std::string("No ") + what + " id");
    }
}

} // namespace

// Without a scripted size the answer is the sum over all exams: 100 bytes in one and 50 in another
// answer 150, until setSpace(7) makes it 7. A failed call answers 0 bytes.
void FakeStorage::spaceUsed(SpaceDone done) {
    long long bytes = 0;
    const MaybeError error = keep(named("spaceUsed"), [&] {
        if (space_) {
            bytes = *space_;
            return;
        }
        for (const auto& entry : kept_) {
            bytes += entry.second.bytes;
        }
    });
    answer([done = std::move(done), error, bytes] { done(error, error ? 0 : bytes); });
}

void FakeStorage::setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                const boost::optional<QString>& note, Done done) {
    Call call = named("setExamStatus", examID);
    call.status = status;
    call.when = when;
    call.note = note;
    const MaybeError error = keep(std::move(call), [&] {
        needId(examID, "exam");
        // Creates the record if the id is new, so a status may arrive before its exam. The id can
        // also be a cine's: loadCines looks there for the cine's status.
        kept_[examID].status = exam::StatusEntry{status, when, note};
    });
    answer([done = std::move(done), error] { done(error); });
}

// Keeps one entry per pair of title and address. A second status for the same pair overwrites the
// first in place, while the same title at another address adds an entry.
void FakeStorage::setDicomStatus(const QUuid& examID, const QString& appEntityTitle,
                                 const QString& ipAddress, std::int32_t status,
                                 const QDateTime& when, const boost::optional<QString>& reason,
                                 Done done) {
    Call call = named("setDicomStatus", examID);
    call.status = status;
    call.when = when;
    call.note = reason;
    const MaybeError error = keep(std::move(call), [&] {
        needId(examID, "exam");
        const dicom::StatusEntry entry{appEntityTitle, ipAddress, status, when, reason};
        auto& all = kept_[examID].dicom;
        const auto same = std::find_if(all.begin(), all.end(), [&](const dicom::StatusEntry& e) {
            return e.appEntityTitle == appEntityTitle && e.ipAddress == ipAddress;
        });
        if (same == all.end()) {
            all.push_back(entry);
        } else {
            *same = entry;
        }
    });
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::setExportStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                  const boost::optional<QString>& reason, Done done) {
    Call call = named("setExportStatus", examID);
    call.status = status;
    call.when = when;
    call.note = reason;
    const MaybeError error = keep(std::move(call), [&] {
        needId(examID, "exam");
        kept_[examID].exported = exam::ExportStatusEntry{status, when, reason};
    });
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::updateExam(ExamPtr exam, Done done) {
    // A null exam is recorded with a null id, and the work below then answers it with an error.
    Call call = named("updateExam", exam ? exam->id : QUuid());
    call.exam = exam;
    const MaybeError error = keep(std::move(call), [&] {
        if (!exam) {
            throw std::runtime_error("No exam to store");
        }
        needId(exam->id, "exam");
        // Replaces just the exam; status, share, cines and byte count under the same id stay.
        kept_[exam->id].exam = exam;
    });
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::updateExamShare(const QUuid& examID,
                                  const std::shared_ptr<const exam::Share>& share, Done done) {
    const MaybeError error = keep(named("updateExamShare", examID), [&] {
        needId(examID, "exam");
        kept_[examID].share = share;
    });
    answer([done = std::move(done), error] { done(error); });
}

// Ids that are unknown or have no status are left out of the map rather than reported as errors,
// so the answer can hold fewer entries than were asked for.
void FakeStorage::loadStatus(const std::vector<QUuid>& ids, StatusDone done) {
    std::map<QUuid, exam::StatusEntry> found;
    const MaybeError error = keep(named("loadStatus"), [&] {
        for (const QUuid& id : ids) {
            const auto entry = kept_.find(id);
            if (entry != kept_.end() && entry->second.status) {
                found[id] = *entry->second.status;
            }
        }
    });
    answer(
        [done = std::move(done), error, found] { done(error, error ? decltype(found)() : found); });
}

void FakeStorage::loadDicomStatus(const std::vector<QUuid>& examIDs, DicomStatusDone done) {
    std::map<QUuid, std::vector<dicom::StatusEntry>> found;
    const MaybeError error = keep(named("loadDicomStatus"), [&] {
        for (const QUuid& id : examIDs) {
            const auto entry = kept_.find(id);
            // An exam without entries is left out, so a list found in the answer is not empty.
            if (entry != kept_.end() && !entry->second.dicom.empty()) {
                found[id] = entry->second.dicom;
            }
        }
    });
    answer(
        [done = std::move(done), error, found] { done(error, error ? decltype(found)() : found); });
}

void FakeStorage::loadExportStatus(const std::vector<QUuid>& examIDs, ExportStatusDone done) {
    std::map<QUuid, exam::ExportStatusEntry> found;
    const MaybeError error = keep(named("loadExportStatus"), [&] {
        for (const QUuid& id : examIDs) {
            const auto entry = kept_.find(id);
            if (entry != kept_.end() && entry->second.exported) {
                found[id] = *entry->second.exported;
            }
        }
    });
    answer(
        [done = std::move(done), error, found] { done(error, error ? decltype(found)() : found); });
}

void FakeStorage::loadExams(std::vector<std::int32_t> states, ExamsDone done) {
    Call call = named("loadExams");
    call.states = states;
    std::vector<patient::ExamEntry> exams;
    const MaybeError error = keep(std::move(call), [&] {
        if (exams_) {
            exams = *exams_;
            return;
        }
        for (const auto& entry : kept_) {
            const Kept& one = entry.second;
            // An exam without a status counts as state 0: asking for {0} returns it, asking for
            // {1} does not. An empty list of states matches nothing. Records holding just a status
            // or bytes, with no exam, are skipped.
            const std::int32_t code = one.status ? one.status->status : 0;
            if (one.exam && std::find(states.begin(), states.end(), code) != states.end()) {
                exams.push_back({one.exam, one.status, boost::none});
            }
        }
    });
    // The lambda is mutable so that it can move the list out, which works because the worker runs
    // each answer once.
    answer([done = std::move(done), error, exams = std::move(exams)]() mutable {
        done(error, error ? std::vector<patient::ExamEntry>() : std::move(exams));
    });
}

// An unknown exam answers a null share without an error, the same as an exam whose share was not
// set.
void FakeStorage::loadShare(const QUuid& examID, ShareDone done) {
    std::shared_ptr<const exam::Share> share;
    const MaybeError error = keep(named("loadShare", examID), [&] {
        const auto entry = kept_.find(examID);
        if (entry != kept_.end()) {
            share = entry->second.share;
        }
    });
    answer([done = std::move(done), error, share] { done(error, error ? nullptr : share); });
}

void FakeStorage::loadCines(const QUuid& examID, CinesDone done) {
    std::vector<exam::CineStatus> cines;
    const MaybeError error = keep(named("loadCines", examID), [&] {
        const auto entry = kept_.find(examID);
        if (entry == kept_.end()) {
            return;
        }
        for (const exam::CineRef& cine : entry->second.cines) {
            // A cine's status is kept under the cine's own id, as a record beside the exam's, and
            // is none if nothing was set there.
            const auto own = kept_.find(cine.id);
            cines.push_back(
                {cine.id, cine.dateTime, own == kept_.end() ? boost::none : own->second.status});
        }
    });
    answer([done = std::move(done), error, cines] {
        done(error, error ? std::vector<exam::CineStatus>() : cines);
    });
}

void FakeStorage::storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                              ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                              Done done, Extra extra) {
    Call call = named("storeImages", examID);
    call.cine = cine;
    call.probe = probe;
    call.images = images;
    call.pictograms = std::move(pictograms);
    // The extra is not called or kept; the record tells just whether one was given.
    call.extraGiven = static_cast<bool>(extra);
    const MaybeError error = keep(std::move(call), [&] {
        needId(examID, "exam");
        needId(cine.id, "cine");
        Kept& one = kept_[examID];
        // Null images count as no frames, so the cine is still listed.
        for (const Image& image : images ? *images : std::vector<Image>()) {
            one.bytes += static_cast<long long>(image.size());
        }
        // Storing twice for one cine id adds the bytes both times but lists the cine once, with
        // the details of the first call.
        if (std::none_of(one.cines.begin(), one.cines.end(),
                         [&](const exam::CineRef& c) { return c.id == cine.id; })) {
            one.cines.push_back(cine);
        }
    });
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::storeRawData(const QUuid& examID, const exam::CineRef& cine,
                               const QString& fileName, RawDataPtr data, Done done, Extra extra) {
    Call call = named("storeRawData", examID);
    call.cine = cine;
    call.fileName = fileName;
    call.data = data;
    call.extraGiven = static_cast<bool>(extra);
    const MaybeError error = keep(std::move(call), [&] {
        needId(examID, "exam");
        needId(cine.id, "cine");
        // The same names as a store of files takes: one plain name.
        if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.contains('/') ||
            fileName.contains('\\') || fileName.contains(QChar(0)) || fileName.startsWith(':')) {
            throw std::runtime_error("Not a raw data file name: '" + fileName.toStdString() + "'");
        }
        // Adds bytes on every call, even for a file name used before, and does not put the cine in
        // the exam's list; null data adds nothing.
        kept_[examID].bytes += data ? static_cast<long long>(data->size()) : 0;
    });
    answer([done = std::move(done), error] { done(error); });
}

// Deleting an unknown id succeeds. Statuses kept under the ids of the exam's cines are separate
// records and remain.
void FakeStorage::deleteExam(const QUuid& examID, Done done) {
    const MaybeError error = keep(named("deleteExam", examID), [&] { kept_.erase(examID); });
    answer([done = std::move(done), error] { done(error); });
}

void FakeStorage::failNext(const std::string& op, const QString& error) {
    std::lock_guard<std::mutex> lock(mutex_);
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

// Stops answers from starting, not the calls: records still change at once, and an answer already
// running finishes.
void FakeStorage::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void FakeStorage::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

// Returns at once while held, because waiting answers could not run and the wait would not end.
// Calls made by an answer are covered too, as they queue their own answers before running_ drops.
// It must not be called from within an answer, which would wait for itself.
void FakeStorage::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_ || (answers_.empty() && !running_); });
}

std::vector<FakeStorage::Call> FakeStorage::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<FakeStorage::Call> FakeStorage::callsOf(const std::string& op) const {
    std::vector<Call> found;
    // The loop walks a copy returned by calls(), so moving entries out leaves the store's own
    // record whole.
    for (Call& call : calls()) {
        if (call.op == op) {
            found.push_back(std::move(call));
        }
    }
    return found;
}

} // namespace qov::test
