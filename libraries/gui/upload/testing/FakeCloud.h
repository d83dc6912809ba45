#pragma once

// The cloud of the upload tests: records the checks and series creations and answers them
// from a thread of its own with scripted answers. The answers for one series can be held
// back and released.

#include "gui/cloud/link/ICloud.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qov::test {

class FakeCloud : public cloud::ICloud {
public:
    using Answer = std::pair<boost::optional<cloud::Error>, std::vector<cloud::S3Info>>;
    struct Call {
        bool check = false; ///< else a series creation
        QUuid seriesID;
        std::vector<exam::CineRef> cines;
        std::shared_ptr<const exam::Share> share;
        QString token; ///< the one the cloud held at the call
    };

    FakeCloud();
    ~FakeCloud() override;

    void uploadExam(const std::shared_ptr<const exam::Series>& series,
                    const std::vector<exam::CineRef>& cines,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>& images,
                    const std::shared_ptr<const exam::Share>& share,
                    UploadCallback completion) override;
    void checkUpload(const exam::Series& series, UploadCallback completion) override;
    // The account operations are not the upload's: each fails at once.
    void signIn(const QUrl& apiUrl, const QString& userName, const QString& password,
                SignInCallback completion) override;
    void getUserImage(const cloud::UserPtr& userInfo, UserImageCallback completion) override;
    void signOut(Completion completion) override;
    void createAccount(const QUrl& apiUrl, const QString& userName, const QString& password,
                       bool acceptedNewsLetter, Completion completion) override;
    void getUserSettings(UserSettingsCallback completion) override;
    void getReviewers(ReviewersCallback completion) override;
    void getDicomServers(DicomServersCallback completion) override;
    void getAnnotationBundles(AnnotationBundlesCallback completion) override;
    void getProtocols(ProtocolsCallback completion) override;
    void getSingleUseToken(int userId, SingleUseTokenCallback completion) override;
    void getUploadRegions(UploadRegionsCallback completion) override;

    /// By default a check answers "Not found" and a creation one info per item.
    void setCheck(std::function<Answer(const exam::Series&)> answer);
    void
    setCreate(std::function<Answer(const exam::Series&, const std::vector<exam::CineRef>&)> answer);
    /// What the calls that follow act for, as a sign-in's answer sets it in a client.
    void setToken(const QString& token);
    void hold(const QUuid& seriesID);
    void release(const QUuid& seriesID);

    std::vector<Call> calls() const;

    /// An info for the item whose key holds its id without braces.
    static cloud::S3Info infoFor(const QUuid& itemID, const QString& url = {});

private:
    void answer(const QUuid& seriesID, std::function<void()> f);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<Answer(const exam::Series&)> check_;
    std::function<Answer(const exam::Series&, const std::vector<exam::CineRef>&)> create_;
    std::vector<Call> calls_;
    QString token_;
    std::set<QUuid> held_;
    std::vector<std::pair<QUuid, std::function<void()>>> waiting_;
    std::deque<std::function<void()>> answers_;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace qov::test
