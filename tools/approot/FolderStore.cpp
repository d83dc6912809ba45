/*
 * Routes each storage call to one of several stores, one per patient folder, made on first use by
 * setFolder and held in the shared Bindings until destruction. Calls that name an exam go through
 * storeOf, which returns the store the exam is bound to or binds it to the current one; calls over
 * lists of ids, file names or the space used go to the current store. loadExams also binds what it
 * lists. The lock covers the lookups, not the operations forwarded to a store, so a store may
 * answer at once.
 */
#include "tools/approot/FolderStore.h"

#include "core/log/Log.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace qov::approot {

using patient::IStorage;
using patient::MaybeError;

namespace {

/// Answers `done` at once with the error of a missing folder and empty results.
template <class F, class... Rest>
void noFolder(const F& done, const Rest&... rest) {
    // The callback runs inside the caller's own call, before the operation returns, so callers
    // must be ready for an answer that early.
    if (done) {
        done(MaybeError(QStringLiteral("No patient folder is open")), rest...);
    }
}

} // namespace

// Held by shared_ptr so that a loadExams answer can keep a weak reference and find out whether the
// owner is still there. The mutex guards the three members below it.
struct FolderStore::Bindings {
    std::mutex mutex;
    // Keyed by the absolute path of the folder really read, which is the legacy one for
    // legacyFolder_.
    std::map<QString, std::shared_ptr<IStorage>> stores;
    // Null while no folder is open.
    std::shared_ptr<IStorage> current;
    /// The store each exam was stored in or loaded from.
    std::map<QUuid, std::shared_ptr<IStorage>> examStores;

    // The caller must hold the mutex. emplace leaves an existing entry alone, so the first store
    // an exam is bound to wins; a null id or a null store binds nothing.
    void bind(const QUuid& examID, const std::shared_ptr<IStorage>& store) {
        if (!examID.isNull() && store) {
            examStores.emplace(examID, store);
        }
    }
};

FolderStore::FolderStore(Make make, QString legacy)
    : make_(std::move(make)), legacy_(std::move(legacy)), bindings_(std::make_shared<Bindings>()) {}

FolderStore::~FolderStore() {
    // Each store answers what it was asked before it goes; its answers take the lock.
    std::map<QString, std::shared_ptr<IStorage>> stores;
    {
        // The references are taken out under the lock but dropped after it is released: a store
        // that answers a pending loadExams while it is being destroyed takes this same mutex,
        // which is not recursive. current and examStores must be emptied too, or they would keep
        // stores alive past the clear below.
        const std::lock_guard<std::mutex> lock(bindings_->mutex);
        stores.swap(bindings_->stores);
        bindings_->current.reset();
        bindings_->examStores.clear();
    }
    stores.clear();
}

// The takeover of the legacy folder is tried once per object, at the first non-empty folder.
// legacyChecked_ and legacyFolder_ are partly used before the lock is taken, so calls to setFolder
// must not overlap.
void FolderStore::setFolder(const QString& folder) {
    if (!folder.isEmpty() && !legacyChecked_) {
        legacyChecked_ = true;
        if (!legacy_.isEmpty() && QFileInfo(legacy_).isDir() &&
            (!QFileInfo::exists(folder) || QDir(folder).isEmpty())) {
            // rmdir removes nothing but an empty directory, and the condition above let through
            // just a missing or empty one. The target has to be out of the way and its parent has
            // to exist for the rename.
            QDir().rmdir(folder);
            QDir().mkpath(QFileInfo(folder).absolutePath());
            if (QDir().rename(legacy_, folder)) {
                QOV_LOG(info) << "The exams of the single store moved into the first user's "
                                 "patient folder";
            } else {
                // Read from where they are, as that user's.
                QOV_LOG(error) << "Could not move the single exam store into the first user's "
                                  "patient folder; it is read where it is";
                legacyFolder_ = folder;
            }
        }
    }
    const std::lock_guard<std::mutex> lock(bindings_->mutex);
    if (folder.isEmpty()) {
        // Only the current store is let go; stores and exam bindings stay, so work on a bound exam
        // still reaches its folder after a sign-out.
        bindings_->current.reset();
        return;
    }
    const QString root = folder == legacyFolder_ ? legacy_ : folder;
    // The absolute path makes different spellings share one store: "/data/x/../1" and "/data/1"
    // give the same key. A first lookup inserts a null entry, which is filled below through the
    // reference.
    std::shared_ptr<IStorage>& store = bindings_->stores[QDir(root).absolutePath()];
    if (!store) {
        // The factory runs with the mutex held, so it must not call back into this object.
        store = make_(root);
    }
    bindings_->current = store;
}

void FolderStore::bindExam(const QUuid& examID) {
    const std::lock_guard<std::mutex> lock(bindings_->mutex);
    bindings_->bind(examID, bindings_->current);
}

// Returns a counted reference, so the caller's store stays alive even if the folder changes before
// the call on it is made.
std::shared_ptr<IStorage> FolderStore::current() const {
    const std::lock_guard<std::mutex> lock(bindings_->mutex);
    return bindings_->current;
}

// Lookup and binding share one lock, so two threads asking for a new exam get the same store. A
// null id is never bound and goes to whichever folder is current.
std::shared_ptr<IStorage> FolderStore::storeOf(const QUuid& examID) {
    const std::lock_guard<std::mutex> lock(bindings_->mutex);
    const auto found = bindings_->examStores.find(examID);
    if (found != bindings_->examStores.end()) {
        return found->second;
    }
    bindings_->bind(examID, bindings_->current);
    return bindings_->current;
}

void FolderStore::spaceUsed(SpaceDone done) {
    if (const auto store = current()) {
        store->spaceUsed(std::move(done));
    } else {
        noFolder(done, 0LL);
    }
}

void FolderStore::setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                const boost::optional<QString>& note, Done done) {
    if (const auto store = storeOf(examID)) {
        store->setExamStatus(examID, status, when, note, std::move(done));
    } else {
        noFolder(done);
    }
}

void FolderStore::setDicomStatus(const QUuid& examID, const QString& appEntityTitle,
                                 const QString& ipAddress, std::int32_t status,
                                 const QDateTime& when, const boost::optional<QString>& reason,
                                 Done done) {
    if (const auto store = storeOf(examID)) {
        store->setDicomStatus(examID, appEntityTitle, ipAddress, status, when, reason,
                              std::move(done));
    } else {
        noFolder(done);
    }
}

void FolderStore::setExportStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                                  const boost::optional<QString>& reason, Done done) {
    if (const auto store = storeOf(examID)) {
        store->setExportStatus(examID, status, when, reason, std::move(done));
    } else {
        noFolder(done);
    }
}

void FolderStore::updateExam(ExamPtr exam, Done done) {
    // The id is read here before the exam is moved below. A null exam gives a null id, which binds
    // nothing and goes to the current store.
    if (const auto store = storeOf(exam ? exam->id : QUuid())) {
        store->updateExam(std::move(exam), std::move(done));
    } else {
        noFolder(done);
    }
}

void FolderStore::updateExamShare(const QUuid& examID,
                                  const std::shared_ptr<const exam::Share>& share, Done done) {
    if (const auto store = storeOf(examID)) {
        store->updateExamShare(examID, share, std::move(done));
    } else {
        noFolder(done);
    }
}

// The ids may belong to exams bound elsewhere; the current folder's store is asked all the same,
// since lists show the current folder.
void FolderStore::loadStatus(const std::vector<QUuid>& ids, StatusDone done) {
    if (const auto store = current()) {
        store->loadStatus(ids, std::move(done));
    } else {
        noFolder(done, std::map<QUuid, exam::StatusEntry>());
    }
}

void FolderStore::loadDicomStatus(const std::vector<QUuid>& examIDs, DicomStatusDone done) {
    if (const auto store = current()) {
        store->loadDicomStatus(examIDs, std::move(done));
    } else {
        noFolder(done, std::map<QUuid, std::vector<dicom::StatusEntry>>());
    }
}

void FolderStore::loadExportStatus(const std::vector<QUuid>& examIDs, ExportStatusDone done) {
    if (const auto store = current()) {
        store->loadExportStatus(examIDs, std::move(done));
    } else {
        noFolder(done, std::map<QUuid, exam::ExportStatusEntry>());
    }
}

void FolderStore::loadExams(std::vector<std::int32_t> states, ExamsDone done) {
    const auto store = current();
    if (!store) {
        noFolder(done, std::vector<patient::ExamEntry>());
        return;
    }
    // The exams listed stay with this folder's store.
    store->loadExams(
        std::move(states),
        [bindings = std::weak_ptr<Bindings>(bindings_), owner = std::weak_ptr<IStorage>(store),
         done = std::move(done)](MaybeError error, std::vector<patient::ExamEntry> exams) {
            // Both captures are weak: the store may hold this callback, and a strong reference to
            // itself would keep it alive. If either object is already going, the binding is
            // skipped but the caller still gets its answer.
            const auto held = bindings.lock();
            const auto from = owner.lock();
            if (held && from) {
                const std::lock_guard<std::mutex> lock(held->mutex);
                for (const patient::ExamEntry& entry : exams) {
                    if (entry.exam) {
                        held->bind(entry.exam->id, from);
                    }
                }
            }
            if (done) {
                // Runs after the lock's scope has ended, so the callback may call this object
                // again. The exams are moved out here, after their ids were read for the bindings.
                done(std::move(error), std::move(exams));
            }
        });
}

void FolderStore::loadShare(const QUuid& examID, ShareDone done) {
    if (const auto store = storeOf(examID)) {
        store->loadShare(examID, std::move(done));
    } else {
        noFolder(done, std::shared_ptr<const exam::Share>());
    }
}

void FolderStore::loadCines(const QUuid& examID, CinesDone done) {
    if (const auto store = storeOf(examID)) {
        store->loadCines(examID, std::move(done));
    } else {
        noFolder(done, std::vector<exam::CineStatus>());
    }
}

// A bare file name tells nothing about its exam, so it is resolved in the current folder.
void FolderStore::filePath(const QString& fileName, PathDone done) {
    if (const auto store = current()) {
        store->filePath(fileName, std::move(done));
    } else {
        noFolder(done, QString());
    }
}

void FolderStore::loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool captures,
                             ImagesDone done) {
    if (const auto store = storeOf(examID)) {
        store->loadImages(examID, ids, captures, std::move(done));
    } else {
        noFolder(done, std::vector<patient::LoadedImagesPtr>());
    }
}

void FolderStore::storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                              ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                              Done done, Extra extra) {
    if (const auto store = storeOf(examID)) {
        store->storeImages(examID, cine, probe, std::move(images), std::move(pictograms),
                           std::move(done), std::move(extra));
    } else {
        noFolder(done);
    }
}

void FolderStore::storeRawData(const QUuid& examID, const exam::CineRef& cine,
                               const QString& fileName, RawDataPtr data, Done done, Extra extra) {
    if (const auto store = storeOf(examID)) {
        store->storeRawData(examID, cine, fileName, std::move(data), std::move(done),
                            std::move(extra));
    } else {
        noFolder(done);
    }
}

// The exam's binding stays after the deletion, so a late write for the same id still goes to the
// same store and not to a newly opened folder.
void FolderStore::deleteExam(const QUuid& examID, Done done) {
    if (const auto store = storeOf(examID)) {
        store->deleteExam(examID, std::move(done));
    } else {
        noFolder(done);
    }
}

} // namespace qov::approot
