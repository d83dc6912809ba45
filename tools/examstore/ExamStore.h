#pragma once

// A round-trip exam store over a folder, standing in for the store the embedding
// application supplies: exams with their statuses, shares and cine lists in one record
// file per exam, each stored cine as a capture folder of frame files, raw data files beside
// them. A new store over the same folder finds everything again. Every operation runs, and
// answers once, on the store's own worker thread, in call order.
//
// A write the disk refused is answered with its error and changes nothing, in memory as on
// disk. The marks that decide what is sent or resumed (a DICOM destination's statuses, and
// a completed exam's cloud codes queued and uploaded) are also kept in a marks file of
// fixed size rewritten in place, so that a full disk does not refuse them.
//
// `loadImages` reads its ids by its flag: true, the ids are captures of the exam and each
// bundle holds the frames that the capture's contexts name, decoded for drawing (export,
// DICOM upload, capture review); false, the ids are stored cines and each bundle holds every
// frame stored under the cine as stored (cloud upload).

#include "core/patient/IStorage.h"

#include <QString>

#include <memory>

namespace qov::examstore {

class ExamStore : public patient::IStorage {
public:
    /// Opens the store in `root` (created when missing) and makes `root` owner-only, as is
    /// every folder and file it writes, whatever the umask. A record that cannot be read is
    /// listed by loadExams with its error.
    explicit ExamStore(const QString& root);
    /// Answers every operation already asked, then stops the worker.
    ~ExamStore() override;
    ExamStore(const ExamStore&) = delete;
    ExamStore& operator=(const ExamStore&) = delete;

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
    /// `fileName` is a capture's raw data text: the cine id, "/" and the file's name.
    void filePath(const QString& fileName, PathDone done) override;
    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool captures,
                    ImagesDone done) override;
    /// The second callable is not used.
    void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                     ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms, Done done,
                     Extra extra) override;
    void storeRawData(const QUuid& examID, const exam::CineRef& cine, const QString& fileName,
                      RawDataPtr data, Done done, Extra extra) override;
    void deleteExam(const QUuid& examID, Done done) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::examstore
