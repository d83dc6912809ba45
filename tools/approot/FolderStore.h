#pragma once

// The exam store of the signed-in user's patient folder: one store per folder, made when
// the folder is first chosen and kept while this lives, so that each user's lists and
// queues read that user's exams only. An exam stays with the folder it was first stored
// in or loaded from: what its user's work still writes after a change of folder (a clip
// that ends a recording, an export that finishes) lands in its own folder, never in the
// next user's. Without a folder every operation fails.

#include "core/patient/IStorage.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qov::approot {

class FolderStore : public patient::IStorage {
public:
    using Make = std::function<std::shared_ptr<patient::IStorage>(const QString& folder)>;

    /// `legacy` is where one store served every user before: the first patient folder
    /// chosen takes it over when that folder holds nothing yet, so nothing stored is lost.
    FolderStore(Make make, QString legacy);
    ~FolderStore() override;
    FolderStore(const FolderStore&) = delete;
    FolderStore& operator=(const FolderStore&) = delete;

    /// The patient folder (empty: nobody is signed in); the next operations go to its store.
    void setFolder(const QString& folder);
    /// Keeps the exam with the current folder's store, writing nothing, so that its writes
    /// after a change of folder still go there; an exam already kept stays where it is.
    void bindExam(const QUuid& examID);

    void spaceUsed(SpaceDone done) override;
    void setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                       const boost::optional<QString>& note, Done done) override;
    void setDicomStatus(const QUuid& examID, const QString& appEntityTitle,
                        const QString& ipAddress, std::int32_t status, const QDateTime& when,
                        const boost::optional<QString>& reason, Done done) override;
    void setExportStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                         const boost::optional<QString>& reason, Done done) override;
    void updateExam(ExamPtr exam, Done done) override;
    void updateExamShare(const QUuid& examID, const std::shared_ptr<const exam::Share>& share,
                         Done done) override;
    void loadStatus(const std::vector<QUuid>& ids, StatusDone done) override;
    void loadDicomStatus(const std::vector<QUuid>& examIDs, DicomStatusDone done) override;
    void loadExportStatus(const std::vector<QUuid>& examIDs, ExportStatusDone done) override;
    void loadExams(std::vector<std::int32_t> states, ExamsDone done) override;
    void loadShare(const QUuid& examID, ShareDone done) override;
    void loadCines(const QUuid& examID, CinesDone done) override;
    void filePath(const QString& fileName, PathDone done) override;
    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool captures,
                    ImagesDone done) override;
    void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                     ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms, Done done,
                     Extra extra) override;
    void storeRawData(const QUuid& examID, const exam::CineRef& cine, const QString& fileName,
                      RawDataPtr data, Done done, Extra extra) override;
    void deleteExam(const QUuid& examID, Done done) override;

private:
    struct Bindings;

    /// The store of the exam's folder, or the current folder's (which then keeps the exam);
    /// null without a folder.
    std::shared_ptr<patient::IStorage> storeOf(const QUuid& examID);
    std::shared_ptr<patient::IStorage> current() const;

    Make make_;
    QString legacy_;
    bool legacyChecked_ = false;
    /// The folder whose user reads the single store where it is (it could not be moved).
    QString legacyFolder_;
    std::shared_ptr<Bindings> bindings_;
};

} // namespace qov::approot
