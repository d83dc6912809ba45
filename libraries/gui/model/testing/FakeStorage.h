#pragma once

// An exam store for tests: records every call, answers from its own worker thread, and
// fails an operation with a scripted error text. Answers can be held back and released.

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
    void updateExam(ExamPtr exam, Done done) override;
    void loadExams(std::vector<std::int32_t> states, ExamsDone done) override;
    void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                     ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms, Done done,
                     Extra extra) override;
    void storeRawData(const QUuid& examID, const exam::CineRef& cine, const QString& fileName,
                      RawDataPtr data, Done done, Extra extra) override;
    void deleteExam(const QUuid& examID, Done done) override;

    /// The next call of `op` (its name, e.g. "updateExam") answers with this error.
    void failNext(const std::string& op, const QString& error);
    void setSpace(long long bytes);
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
    MaybeError record(Call call);
    void answer(std::function<void()> f);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::map<std::string, std::deque<QString>> failures_;
    long long space_ = 0;
    std::vector<patient::ExamEntry> exams_;
    std::deque<std::function<void()>> answers_;
    bool held_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace qov::test
