/*
 * Keeps exams with their statuses, shares, frames and raw files in a folder tree, and holds the
 * records in memory as well. Each public call posts a job to a single worker thread, so jobs run
 * one after another in the order posted and the maps need no lock. The constructor posts the
 * reading of the tree first, so later jobs find the records loaded. A change is made on a copy of
 * a record, written to disk and then put into the map. An exception derived from std::exception
 * that a job throws becomes the error passed to its completion, which runs on the worker thread.
 */
#include "tools/examstore/ExamStore.h"

#include "core/log/Log.h"
#include "core/thread/ThreadPool.h"
#include "core/util/DirectorySize.h"
#include "gui/patient/CaptureImages.h"
#include "gui/records/ProbeRef.h"
#include "tools/examstore/CineFolder.h"
#include "tools/examstore/ExamRecord.h"
#include "tools/examstore/MarksFile.h"
#include "tools/examstore/PlainName.h"
#include "tools/examstore/PrivateFiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace qov::examstore {

using patient::MaybeError;

namespace {

const QString recordName = QStringLiteral("record.dat");
const QString marksName = QStringLiteral("marks.dat");

// The form used in messages; folder names use the form without braces from plain().
std::string braced(const QUuid& id) {
    return id.toString().toStdString();
}

QString plain(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// Throws when the file cannot be opened, so a folder without a record file is reported by open()
// as damaged instead of being read as empty bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not read '" + path.toStdString() +
                                 "': " + file.errorString().toStdString());
    }
    return file.readAll();
}

// savePrivate reports failure by returning a message; turning it into an exception lets a job stop
// at the failed step and pass the reason to its completion.
void writeAll(const QString& path, const char* data, qint64 size) {
    if (const WriteError error = savePrivate(path, data, size)) {
        throw std::runtime_error("Could not write '" + path.toStdString() +
                                 "': " + error->toStdString());
    }
}

/// The exams in the order of their first session, an exam without sessions first.
bool earlier(const ExamPtr& a, const ExamPtr& b) {
    // Both exams must be non-null; loadExams filters out records without one before it sorts.
    const QDateTime first = a->sessions.empty() ? QDateTime() : a->sessions.front().start;
    const QDateTime second = b->sessions.empty() ? QDateTime() : b->sessions.front().start;
    const auto key = [](const QDateTime& time) {
        return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Exams with equal start times are ordered by the text of their ids, so the list comes out the
    // same on each call.
    return std::make_tuple(key(first), a->id.toString()) <
           std::make_tuple(key(second), b->id.toString());
}

/// The bundles of a capture whose contexts name several cines, as one.
patient::LoadedImagesPtr joined(const std::vector<patient::LoadedImagesPtr>& parts) {
    // The usual single part is handed on as it is, without copying its images.
    if (parts.size() == 1) {
        return parts.front();
    }
    std::vector<LoadedImage> images;
    std::map<QString, QByteArray> maps;
    std::map<QString, QByteArray> pictograms;
    for (const patient::LoadedImagesPtr& part : parts) {
        images.insert(images.end(), part->images.begin(), part->images.end());
        // insert keeps the entry already there, so where two cines carry a map or pictogram of the
        // same name the one from the earlier part stays. The images, in contrast, are all appended
        // in the order of the parts.
        maps.insert(part->maps.begin(), part->maps.end());
        pictograms.insert(part->pictograms.begin(), part->pictograms.end());
    }
    return std::make_shared<const patient::LoadedImages>(
        parts.empty() ? NamedOptionalText() : parts.front()->probe, std::move(images),
        std::move(maps), std::move(pictograms));
}

// Calls a completion, which may be empty. What it throws is logged and goes no further, because
// act and ask call this outside their own try block and the exception would otherwise leave the
// handler on the worker thread.
template <class F, class... Args>
void answer(const F& done, const Args&... args) {
    if (!done) {
        return;
    }
    try {
        done(args...);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "An exam store completion threw: " << e.what();
    } catch (...) {
        QOV_LOG(error) << "An exam store completion threw";
    }
}

} // namespace

struct ExamStore::Impl {
    explicit Impl(const QString& path) : root(QDir(path).absolutePath()) {}

    // Made absolute once, so that a later change of the working directory does not move the store.
    QDir root;
    // Set when open() could not make the folders. check() then throws it, so later jobs fail with
    // this reason instead of behaving like an empty store.
    QString openError;
    // What the loading calls answer from, without reading record files again. An entry is replaced
    // after the disk has taken the change.
    std::map<QUuid, ExamRecord> records;
    /// The newest slot of each exam's marks file; an exam missing here has none to rewrite.
    std::map<QUuid, std::uint64_t> marks;
    /// Folders whose record could not be read, with the reason.
    std::map<QUuid, QString> damaged;
    // Last, so that it stops before the records go.
    ThreadPool worker{1};

    // The tree is exams/<exam id>/ with record.dat and marks.dat, and below it cines/<cine id>/
    // for frames and raw/<cine id>/ for raw files.
    QDir examDir(const QUuid& id) const {
        return QDir(root.filePath(QStringLiteral("exams/") + plain(id)));
    }
    QDir cineDir(const QUuid& examID, const QUuid& cineID) const {
        return QDir(examDir(examID).filePath(QStringLiteral("cines/") + plain(cineID)));
    }
    QDir rawDir(const QUuid& examID, const QUuid& cineID) const {
        return QDir(examDir(examID).filePath(QStringLiteral("raw/") + plain(cineID)));
    }

    // Runs as the first job. A failure to make the folders closes the whole store through
    // openError, while a failure in one exam's folder is noted for that exam and the rest are
    // still read.
    void open() {
        const QDir exams(root.filePath(QStringLiteral("exams")));
        try {
            // Also a folder that an earlier store left open to others: what it holds is
            // closed to them with it.
            makePrivateRoot(root);
            makePrivateFolder(root, exams);
        } catch (const std::exception& e) {
            QOV_LOG(error) << e.what();
            openError = QStringLiteral("Could not create the exam store in '%1'").arg(root.path());
            return;
        }
        for (const QString& name : exams.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QUuid id(name);
            // A folder whose name is no UUID is left alone and not reported.
            if (id.isNull()) {
                continue;
            }
            try {
                ExamRecord record = decodeRecord(readAll(examDir(id).filePath(recordName)));
                // The marks file is read before prepareMarks, which looks at whether a sequence
                // was entered for the id to decide if a new file is needed. The record goes into
                // the map last, so one that could not be decoded appears among the damaged and not
                // among the records.
                readMarksOf(id, record);
                prepareMarks(id, record);
                records[id] = std::move(record);
            } catch (const std::exception& e) {
                damaged[id] = QStringLiteral("Could not read exam %1: %2")
                                  .arg(id.toString(), QString::fromUtf8(e.what()));
                QOV_LOG(warn) << damaged[id].toStdString();
            }
        }
    }

    void check() const {
        if (!openError.isEmpty()) {
            throw std::runtime_error(openError.toStdString());
        }
    }

    /// The marks file, where there is a whole one, speaks for the record's marks: it is
    /// written last, or alone when the disk had no room for the record file.
    void readMarksOf(const QUuid& id, ExamRecord& record) {
        const boost::optional<StoredMarks> stored = readMarks(examDir(id).filePath(marksName));
        if (!stored) {
            return;
        }
        try {
            // The sequence is entered after the payload has decoded. When decoding throws, the
            // record keeps the statuses from its own file and prepareMarks then tries to write a
            // new marks file from them.
            decodeMarks(stored->payload, record);
            marks[id] = stored->sequence;
        } catch (const std::exception& e) {
            QOV_LOG(warn) << "Could not read the marks of exam " << braced(id) << ": " << e.what();
        }
    }

    /// Gives a record without a whole marks file (one an older store wrote) a new one while
    /// there is room, so that its marks hold once the disk is full.
    void prepareMarks(const QUuid& id, const ExamRecord& record) {
        if (marks.count(id) != 0) {
            return;
        }
        // A failure here is not an error for the exam: without an entry in `marks`, a later status
        // change goes through store() instead. The new file starts at sequence 1, so its first
        // rewrite carries 2.
        if (const WriteError error =
                createMarks(examDir(id).filePath(marksName), 1, encodeMarks(record))) {
            QOV_LOG(info) << "No marks file yet for exam " << braced(id) << ": "
                          << error->toStdString();
            return;
        }
        marks[id] = 1;
    }

    /// A copy of the id's record, an empty one when there is none yet: a change is made on
    /// the copy, which takes the record's place only once the disk holds it.
    ExamRecord copyOf(const QUuid& id) const {
        check();
        if (id.isNull()) {
            throw std::runtime_error("No exam id");
        }
        const auto found = records.find(id);
        return found == records.end() ? ExamRecord() : found->second;
    }

    /// Saves a record for the id when it has none yet, so that files written for it next
    /// never sit in a folder without a record.
    void ensureRecord(const QUuid& id) {
        // A folder holding frames but no record.dat would be listed as damaged at the next start.
        if (records.count(id) == 0) {
            store(id, copyOf(id));
        }
    }

    // Touches the disk alone, not the maps. Its callers differ in what a throw means: store() lets
    // it end the change, while mark() logs it because the marks file already holds the new
    // statuses.
    void writeRecordFile(const QUuid& id, const ExamRecord& record) {
        const QDir dir = examDir(id);
        makePrivateFolder(root, dir);
        const QByteArray bytes = encodeRecord(record);
        writeAll(dir.filePath(recordName), bytes.constData(), bytes.size());
    }

    /// Stores `next` as the id's record: the record file, then the marks file after it.
    /// Throws when the record file could not be written, and then nothing changed.
    void store(const QUuid& id, ExamRecord next) {
        // The record file comes first: if it throws, the marks file and the map are still as they
        // were.
        writeRecordFile(id, next);
        // Has to run before the move below, since it may put the old statuses back into `next`,
        // and the map must receive the record in that state.
        followMarks(id, next);
        records[id] = std::move(next);
        // The folder has a readable record again, so loadExams should stop reporting it.
        damaged.erase(id);
    }

    /// Makes the marks file say what the record file just written says: in place, else as
    /// a new file, else none, so that stale marks never outvote the record file.
    void followMarks(const QUuid& id, ExamRecord& next) {
        const QString path = examDir(id).filePath(marksName);
        const QByteArray payload = encodeMarks(next);
        const auto found = marks.find(id);
        // One more than the last sequence written, so a file at 4 is followed by 5, whether it is
        // rewritten in place or made anew; without a known file it starts at 1.
        const std::uint64_t sequence = found == marks.end() ? 1 : found->second + 1;
        // Both marks writers return an error when they fail, so the negation means that the write
        // succeeded.
        if (found != marks.end() && !rewriteMarks(path, sequence, payload)) {
            found->second = sequence;
            return;
        }
        if (!createMarks(path, sequence, payload)) {
            marks[id] = sequence;
            return;
        }
        // With no marks file on disk the next start takes the statuses from the record file, which
        // is already up to date. Dropping the sequence makes the next status change go through
        // store(), which tries to create the file again.
        if (!QFile::exists(path) || QFile::remove(path)) {
            marks.erase(id);
            return;
        }
        // The stale marks stay what a restart reads: so they stay here.
        QOV_LOG(error) << "Could not replace the marks of exam " << braced(id);
        // The map still holds the record from before this change, because store() replaces it
        // after this call. An id that is new has no old statuses, so it gets none.
        const auto old = records.find(id);
        next.status = old == records.end() ? boost::none : old->second.status;
        next.dicom = old == records.end() ? std::vector<dicom::StatusEntry>() : old->second.dicom;
    }

    /// Stores a change of the record's marks alone: in place in its marks file, where a full
    /// disk cannot refuse it, then in the record file where there is room; as store does
    /// when there is no marks file to rewrite.
    void mark(const QUuid& id, ExamRecord next) {
        // Callers may have changed nothing but `status` and `dicom` in `next`. The marks file
        // carries just these two, and any other change would be lost at a restart if the record
        // file could not be written.
        const auto found = marks.find(id);
        if (found != marks.end()) {
            const std::uint64_t sequence = found->second + 1;
            const WriteError error =
                rewriteMarks(examDir(id).filePath(marksName), sequence, encodeMarks(next));
            if (!error) {
                // Advanced after a successful rewrite. If the rewrite fails, store() works out the
                // same next number from the old one.
                found->second = sequence;
                // The change counts as stored from here on, before the record file is tried,
                // because the next start lets the marks file override the record file's statuses.
                records[id] = next;
                try {
                    writeRecordFile(id, next);
                } catch (const std::exception& e) {
                    QOV_LOG(info) << "The marks of exam " << braced(id)
                                  << " hold its statuses: " << e.what();
                }
                return;
            }
            QOV_LOG(warn) << "Could not rewrite the marks of exam " << braced(id) << ": "
                          << error->toStdString();
        }
        // Reached without a marks file or after a failed rewrite. The record file must then take
        // the change, and its failure reaches the caller.
        store(id, std::move(next));
    }

    // Null means that there is no record for the id. The pointer leads into the map, so it is for
    // use within the running job, before anything changes that entry.
    const ExamRecord* find(const QUuid& id) const {
        check();
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    }

    patient::LoadedImagesPtr loadCine(const QUuid& examID, const QUuid& cineID) const {
        const QDir dir = cineDir(examID, cineID);
        // A cine whose frames were not stored has no description, and the exception from
        // readDescription becomes the error of the job.
        return patient::loadCaptureImages(dir, readDescription(dir), exam::LoadCompressed::stored);
    }

    patient::LoadedImagesPtr loadCapture(const QUuid& examID, const exam::Capture& capture) const {
        std::vector<QUuid> cines;
        for (const exam::Context& context : capture.contexts) {
            // Several contexts may name the same cine, and loading it once per context would
            // repeat its images. Contexts on cines A, B, A give the list A, B, in order of first
            // appearance.
            if (std::find(cines.begin(), cines.end(), context.cine.id) == cines.end()) {
                cines.push_back(context.cine.id);
            }
        }
        if (cines.empty()) {
            throw std::runtime_error("No cine for capture " + braced(capture.id));
        }
        std::vector<patient::LoadedImagesPtr> parts;
        for (const QUuid& cine : cines) {
            const QDir dir = cineDir(examID, cine);
            // Tested here so that missing frames are reported with the capture's id, which the
            // caller asked for, rather than as a missing description. One cine without frames
            // fails the whole capture.
            if (!QFile::exists(dir.filePath(QString::fromLatin1(cineDescription)))) {
                throw std::runtime_error("No images for capture " + braced(capture.id));
            }
            parts.push_back(patient::loadCaptureSelection(dir, readDescription(dir), capture,
                                                          exam::LoadCompressed::decode));
        }
        return joined(parts);
    }

    /// Runs `work` on the worker and answers `done` with its error only.
    template <class Work>
    void act(Done done, Work work) {
        // Returns to the caller at once. The completion is moved into the job, and the work brings
        // its own copies of the arguments, since the caller's may be gone by the time it runs.
        boost::asio::post(worker.context(), [done = std::move(done), work]() mutable {
            MaybeError error;
            try {
                work();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // Outside the try block, so that an exception from the completion is not taken for a
            // failure of the work and answered a second time.
            answer(done, error);
        });
    }

    /// Runs `work` on the worker and answers `done` with its error and its result, the
    /// result empty after an error.
    template <class Result, class F, class Work>
    void ask(F done, Work work) {
        // As in act, with a result besides the error. Result must be default constructible,
        // because an empty one is passed on after a failure.
        boost::asio::post(worker.context(), [done = std::move(done), work]() mutable {
            MaybeError error;
            Result result{};
            try {
                result = work();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                result = Result{};
            }
            answer(done, error, result);
        });
    }
};

ExamStore::ExamStore(const QString& root) : impl_(std::make_unique<Impl>(root)) {
    // Returns before the tree has been read. A failure to open it therefore shows up as the error
    // of later calls. The job can hold a plain pointer because the worker that runs it is a member
    // of the same Impl.
    boost::asio::post(impl_->worker.context(), [impl = impl_.get()] { impl->open(); });
}

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
ExamStore::~ExamStore() = default;

void ExamStore::spaceUsed(SpaceDone done) {
    impl_->ask<long long>(std::move(done), [impl = impl_.get()] {
        impl->check();
        return static_cast<long long>(directorySize(impl->root));
    });
}

void ExamStore::setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                              const boost::optional<QString>& note, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), examID, status, when, note] {
        // The id may be a cine's as well as an exam's: loadCines looks up a cine's status in the
        // record kept under the cine's own id. Such a record has a null exam.
        ExamRecord next = impl->copyOf(examID);
        // The cloud's queued and uploaded move a completed exam between its codes; they
        // never complete an exam whose finish the store refused.
        const bool completed = next.status && next.status->status != 0;
        next.status = exam::StatusEntry{status, when, note};
        // Moving a completed exam from 1 to 2 goes through mark(), which can succeed on a full
        // disk. Setting 2 on an exam with status 0 or with none goes through store(), so it fails
        // unless the record file could be written, and so does setting any code other than 2 and
        // 3.
        if (completed && (status == 2 || status == 3)) {
            impl->mark(examID, std::move(next));
        } else {
            impl->store(examID, std::move(next));
        }
    });
}

void ExamStore::setDicomStatus(const QUuid& examID, const QString& appEntityTitle,
                               const QString& ipAddress, std::int32_t status, const QDateTime& when,
                               const boost::optional<QString>& reason, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), examID,
                                 entry = dicom::StatusEntry{appEntityTitle, ipAddress, status, when,
                                                            reason}] {
        ExamRecord next = impl->copyOf(examID);
        std::vector<dicom::StatusEntry>& all = next.dicom;
        // A destination is the pair of title and address. A second status for the same pair
        // replaces the first in its place, while the same title at another address gets an entry
        // of its own.
        const auto same = std::find_if(all.begin(), all.end(), [&](const dicom::StatusEntry& e) {
            return e.appEntityTitle == entry.appEntityTitle && e.ipAddress == entry.ipAddress;
        });
        if (same == all.end()) {
            all.push_back(entry);
        } else {
            *same = entry;
        }
        // Nothing but the DICOM list has changed, and the marks file carries it, so the short way
        // is enough.
        impl->mark(examID, std::move(next));
    });
}

void ExamStore::setExportStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                const boost::optional<QString>& reason, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), examID, status, when, reason] {
        ExamRecord next = impl->copyOf(examID);
        next.exported = exam::ExportStatusEntry{status, when, reason};
        // The export status is not part of the marks payload, so it needs the whole record
        // written.
        impl->store(examID, std::move(next));
    });
}

void ExamStore::updateExam(ExamPtr exam, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), exam = std::move(exam)] {
        if (!exam) {
            throw std::runtime_error("No exam to store");
        }
        // Starting from the stored record keeps the statuses, the share and the cine list that
        // arrived before the exam itself or since its last update.
        ExamRecord next = impl->copyOf(exam->id);
        next.exam = exam;
        impl->store(exam->id, std::move(next));
    });
}

void ExamStore::updateExamShare(const QUuid& examID,
                                const std::shared_ptr<const exam::Share>& share, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), examID, share] {
        ExamRecord next = impl->copyOf(examID);
        // A null share removes the stored one, as encodeRecord writes null as unset.
        next.share = share;
        impl->store(examID, std::move(next));
    });
}

void ExamStore::loadStatus(const std::vector<QUuid>& ids, StatusDone done) {
    using Result = std::map<QUuid, exam::StatusEntry>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), ids] {
        Result result;
        for (const QUuid& id : ids) {
            // An id without a record or without a status is left out of the result and raises no
            // error. The two loaders below treat their ids the same way.
            const ExamRecord* record = impl->find(id);
            if (record && record->status) {
                result[id] = *record->status;
            }
        }
        return result;
    });
}

void ExamStore::loadDicomStatus(const std::vector<QUuid>& examIDs, DicomStatusDone done) {
    using Result = std::map<QUuid, std::vector<dicom::StatusEntry>>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), examIDs] {
        Result result;
        for (const QUuid& id : examIDs) {
            const ExamRecord* record = impl->find(id);
            if (record && !record->dicom.empty()) {
                result[id] = record->dicom;
            }
        }
        return result;
    });
}

void ExamStore::loadExportStatus(const std::vector<QUuid>& examIDs, ExportStatusDone done) {
    using Result = std::map<QUuid, exam::ExportStatusEntry>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), examIDs] {
        Result result;
        for (const QUuid& id : examIDs) {
            const ExamRecord* record = impl->find(id);
            if (record && record->exported) {
                result[id] = *record->exported;
            }
        }
        return result;
    });
}

void ExamStore::loadExams(std::vector<std::int32_t> states, ExamsDone done) {
    using Result = std::vector<patient::ExamEntry>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), states = std::move(states)] {
        impl->check();
        std::vector<const ExamRecord*> chosen;
        for (const auto& [id, record] : impl->records) {
            // An exam without a status counts as 0, so a list of states containing 0 brings in
            // exams whose status was never set.
            const std::int32_t code = record.status ? record.status->status : 0;
            // Records that hold statuses but no exam yet are passed over, which also keeps null
            // pointers away from the sort below.
            if (record.exam && std::find(states.begin(), states.end(), code) != states.end()) {
                // Pointers spare copying the records for the sort. They stay valid because nothing
                // in this job changes the map.
                chosen.push_back(&record);
            }
        }
        std::sort(chosen.begin(), chosen.end(), [](const ExamRecord* a, const ExamRecord* b) {
            return earlier(a->exam, b->exam);
        });
        Result result;
        for (const ExamRecord* record : chosen) {
            result.push_back({record->exam, record->status, boost::none});
        }
        // Damaged folders follow whatever states were asked for, since their status is not known.
        // These entries have a null exam and the reason as text, so a receiver has to test the
        // pointer before using it.
        for (const auto& [id, error] : impl->damaged) {
            result.push_back({nullptr, boost::none, error});
        }
        return result;
    });
}

void ExamStore::loadShare(const QUuid& examID, ShareDone done) {
    impl_->ask<std::shared_ptr<const exam::Share>>(std::move(done), [impl = impl_.get(), examID] {
        const ExamRecord* record = impl->find(examID);
        // Null stands both for an id without a record and for a record without a share; neither is
        // an error.
        return record ? record->share : nullptr;
    });
}

void ExamStore::loadCines(const QUuid& examID, CinesDone done) {
    using Result = std::vector<exam::CineStatus>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), examID] {
        Result result;
        const ExamRecord* record = impl->find(examID);
        // An unknown exam gives an empty list. The cines keep the order in which they were first
        // stored.
        for (const exam::CineRef& cine : record ? record->cines : std::vector<exam::CineRef>()) {
            const ExamRecord* own = impl->find(cine.id);
            result.push_back({cine.id, cine.dateTime, own ? own->status : boost::none});
        }
        return result;
    });
}

void ExamStore::filePath(const QString& fileName, PathDone done) {
    impl_->ask<QString>(std::move(done), [impl = impl_.get(), fileName] {
        impl->check();
        const int slash = fileName.indexOf(QLatin1Char('/'));
        const QUuid cine(fileName.left(slash));
        const QString name = fileName.mid(slash + 1);
        // The expected form is a cine id, a slash and a file name. Without a slash indexOf gives
        // -1 and both parts hold the whole text, so this test must come before either is used. The
        // name has to pass plainName before it is joined to a path below.
        if (slash < 0 || cine.isNull() || !plainName(name)) {
            throw std::runtime_error("Not a raw data file name: '" +
                                     fileName.left(256).toStdString() + "'");
        }
        // The file name does not say which exam it belongs to, so the raw folder of this cine is
        // tried under each stored exam, in the order of their ids, until one holds the file.
        for (const auto& [id, record] : impl->records) {
            const QString path = impl->rawDir(id, cine).filePath(name);
            if (QFile::exists(path)) {
                return path;
            }
        }
        throw std::runtime_error("No raw data file '" + fileName.toStdString() + "'");
    });
}

void ExamStore::loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool captures,
                           ImagesDone done) {
    using Result = std::vector<patient::LoadedImagesPtr>;
    impl_->ask<Result>(std::move(done), [impl = impl_.get(), examID, ids, captures] {
        const ExamRecord* record = impl->find(examID);
        // The exam itself has to be stored even when cines are asked for, not just a record with
        // statuses.
        if (!record || !record->exam) {
            throw std::runtime_error("No exam " + braced(examID));
        }
        Result result;
        // The result has one bundle for each id, in the order given. The first id that fails ends
        // the job, and the bundles loaded until then are dropped.
        for (const QUuid& id : ids) {
            if (captures) {
                const exam::Capture* capture = exam::findCapture(*record->exam, id);
                if (!capture) {
                    throw std::runtime_error("No capture " + braced(id) + " in exam " +
                                             braced(examID));
                }
                result.push_back(impl->loadCapture(examID, *capture));
                continue;
            }
            const auto& cines = record->cines;
            // The record's list decides, not the folder on disk: storeImages enters a cine there
            // after its frames are written, so a folder from a store that failed halfway is not
            // loaded.
            if (std::none_of(cines.begin(), cines.end(),
                             [&](const exam::CineRef& cine) { return cine.id == id; })) {
                throw std::runtime_error("No cine " + braced(id) + " in exam " + braced(examID));
            }
            result.push_back(impl->loadCine(examID, id));
        }
        return result;
    });
}

void ExamStore::storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                            ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                            Done done, Extra) {
    impl_->act(std::move(done), [impl = impl_.get(), examID, cine, probe,
                                 images = std::move(images), pictograms = std::move(pictograms)] {
        if (cine.id.isNull()) {
            throw std::runtime_error("No cine id");
        }
        // Comes before any folder is made for the cine. If even the small record cannot be
        // written, the job ends without leaving frames behind.
        impl->ensureRecord(examID);
        // Taken up by storeFrames when the folder has no description yet; for a cine that is
        // already there the stored description stands.
        demo::CaptureMetadata identity;
        identity.id = cine.id;
        // The description needs a time; the record keeps the cine's own.
        identity.dateTime =
            cine.dateTime.isValid() ? cine.dateTime : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        identity.examId = examID;
        identity.probeSerial = probe.serial;
        identity.probeModel = probe.model;
        identity.probeAdapter = probe.adapter;
        const QDir dir = impl->cineDir(examID, cine.id);
        // storeFrames expects the folder to exist.
        makePrivateFolder(impl->root, dir);
        // Null images or pictograms count as empty lists, so a call may bring either of them
        // alone.
        storeFrames(dir, identity, images ? *images : std::vector<Image>(),
                    pictograms ? *pictograms : std::vector<QString>());
        // Copied after the frames are on disk, so that a throw from storeFrames leaves the record
        // without this cine.
        ExamRecord next = impl->copyOf(examID);
        // Frames of one cine may arrive over several calls. The first call enters it, and later
        // ones leave that entry with its original time and place in the list.
        if (std::none_of(next.cines.begin(), next.cines.end(),
                         [&](const exam::CineRef& c) { return c.id == cine.id; })) {
            next.cines.push_back(cine);
        }
        impl->store(examID, std::move(next));
    });
}

void ExamStore::storeRawData(const QUuid& examID, const exam::CineRef& cine,
                             const QString& fileName, RawDataPtr data, Done done, Extra) {
    impl_->act(std::move(done), [impl = impl_.get(), examID, cine, fileName,
                                 data = std::move(data)] {
        if (cine.id.isNull()) {
            throw std::runtime_error("No cine id");
        }
        // The same test as in filePath, so a name accepted here can also be asked for there.
        if (!plainName(fileName)) {
            throw std::runtime_error("Not a raw data file name: '" +
                                     fileName.left(256).toStdString() + "'");
        }
        // Raw data needs the exam's record file but does not enter the cine in its list; a cine
        // with raw files alone is therefore not returned by loadCines.
        impl->ensureRecord(examID);
        const QDir dir = impl->rawDir(examID, cine.id);
        makePrivateFolder(impl->root, dir);
        // Null data is written as an empty file, with the size 0 going along with the empty text.
        writeAll(dir.filePath(fileName), data ? reinterpret_cast<const char*>(data->data()) : "",
                 data ? static_cast<qint64>(data->size()) : 0);
    });
}

void ExamStore::deleteExam(const QUuid& examID, Done done) {
    impl_->act(std::move(done), [impl = impl_.get(), examID] {
        impl->check();
        QDir dir = impl->examDir(examID);
        // A null id or a missing folder is no error: the job goes on and clears whatever memory
        // holds for the id. When removal fails it throws before the lines below, so the exam stays
        // listed and can be deleted again.
        if (!examID.isNull() && dir.exists() && !dir.removeRecursively()) {
            throw std::runtime_error("Could not remove exam " + braced(examID));
        }
        // The three maps go together. A sequence left in `marks` would make a later exam with the
        // same id try to rewrite a file that went with the folder.
        impl->records.erase(examID);
        impl->marks.erase(examID);
        impl->damaged.erase(examID);
    });
}

} // namespace qov::examstore
