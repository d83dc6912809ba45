#pragma once

// An exam store for tests: records every call, answers from its own worker thread in call
// order, and fails an operation with a scripted error text. It keeps what it is given in
// memory, so that exams, statuses, shares and cine lists read back as stored; a scripted
// exam list or size replaces what it keeps in those answers. Frames and raw files are
// counted, not kept: images and file paths stay with the stores that script them. Answers
// can be held back and released.

#include "core/patient/IStorage.h"
#include "gui/records/ProbeRef.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qov::test {

using patient::MaybeError;

class FakeStorage : public patient::IStorage {
public:
    /// One recorded call; only the members its operation takes are set.
    struct Call {
        std::string op;
        QUuid examID;
        std::int32_t status = 0;
        QDateTime when;
        boost::optional<QString> note;
        ExamPtr exam;
        std::vector<std::int32_t> states;
        exam::CineRef cine;
        ProbeRef probe;
        ImagesPtr images;
        std::shared_ptr<std::vector<QString>> pictograms;
        QString fileName;
        RawDataPtr data;
        bool extraGiven = false;
    };

    FakeStorage();
    ~FakeStorage() override;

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
    void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                     ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms, Done done,
                     Extra extra) override;
    void storeRawData(const QUuid& examID, const exam::CineRef& cine, const QString& fileName,
                      RawDataPtr data, Done done, Extra extra) override;
    void deleteExam(const QUuid& examID, Done done) override;

    /// The next call of `op` (its name, e.g. "updateExam") answers with this error and keeps
    /// nothing.
    void failNext(const std::string& op, const QString& error);
    /// Every later spaceUsed answers these bytes.
    void setSpace(long long bytes);
    /// Every later loadExams answers this list, whatever the states asked.
    void setExams(std::vector<patient::ExamEntry> exams);

    /// While held, answers wait; `release` lets them run in call order.
    void hold();
    void release();
    /// Blocks until every released answer has run.
    void drain();

    std::vector<Call> calls() const;
    std::vector<Call> callsOf(const std::string& op) const;
    std::thread::id answerThread() const { return worker_.get_id(); }

private:
    /// What is kept for one exam id.
    struct Kept {
        ExamPtr exam;
        boost::optional<exam::StatusEntry> status;
        std::vector<dicom::StatusEntry> dicom;
        boost::optional<exam::ExportStatusEntry> exported;
        std::shared_ptr<const exam::Share> share;
        std::vector<exam::CineRef> cines;
        long long bytes = 0; ///< of the frames and raw files stored
    };

    /// Records the call; without a scripted error runs `keep` on the kept records under the
    /// lock, its exception text becoming the error.
    template <class Keep>
    MaybeError keep(Call call, Keep work);
    void answer(std::function<void()> f);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::map<std::string, std::deque<QString>> failures_;
    boost::optional<long long> space_;
    boost::optional<std::vector<patient::ExamEntry>> exams_;
    std::map<QUuid, Kept> kept_;
    std::deque<std::function<void()>> answers_;
    bool held_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace qov::test
