#pragma once

// The exam store of the upload tests: the scripted store of the exam models with the
// operations of the upload chain, answered from a thread of their own in call order.
// Answers can be held back and released.

#include "gui/exammodels/testing/FakeStorage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::test {

class FakeUploadStore : public FakeStorage {
public:
    FakeUploadStore();
    ~FakeUploadStore() override;

    void setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                       const boost::optional<QString>& note, Done done) override;
    void loadStatus(const std::vector<QUuid>& ids, StatusDone done) override;
    void loadShare(const QUuid& examID, ShareDone done) override;
    void loadCines(const QUuid& examID, CinesDone done) override;
    void filePath(const QString& fileName, PathDone done) override;
    void loadImages(const QUuid& examID, const std::vector<QUuid>& cineIDs, bool flag,
                    ImagesDone done) override;

    void setShare(std::shared_ptr<const exam::Share> share);
    void setCines(std::vector<exam::CineStatus> cines);
    /// The bundle answered for a cine id (loadImages with the flag false); unknown ids get
    /// none, so the answer is short. With the flag true the ids are captures: an error.
    void setImages(const QUuid& cineID, patient::LoadedImagesPtr images);
    void dropImages(const QUuid& cineID);
    /// The path answered for a raw data file name; unknown names fail.
    void setPath(const QString& fileName, const QString& path);
    /// The next call of the upload operation `op` answers with this error.
    void failUploadNext(const std::string& op, const QString& error);
    /// The next call of `op` (an upload operation or "setExamStatus") throws
    /// std::runtime_error with this text instead of answering.
    void throwNext(const std::string& op, const std::string& what);

    void holdUploads();
    void releaseUploads();

    /// The names of the upload operations called, in call order.
    std::vector<std::string> uploadCalls() const;
    /// The cine ids of each loadImages call.
    std::vector<std::vector<QUuid>> imageRequests() const;

private:
    MaybeError take(const std::string& op);
    void throwIfScripted(const std::string& op);
    void answer(std::function<void()> f);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const exam::Share> share_;
    std::vector<exam::CineStatus> cines_;
    std::map<QUuid, patient::LoadedImagesPtr> images_;
    std::map<QString, QString> paths_;
    std::map<std::string, std::deque<QString>> failures_;
    std::map<std::string, std::deque<std::string>> throws_;
    std::vector<std::string> calls_;
    std::vector<std::vector<QUuid>> imageRequests_;
    std::deque<std::function<void()>> answers_;
    bool held_ = false;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace qov::test
