/*
 * Checks the callback convention of the cloud interface: a completion receives the error first and
 * the results after it. A small implementation answers each call synchronously, before the call
 * returns, so the test needs no event loop. The one test calls checkUpload through the interface
 * and looks at the error and the empty result list that reach the callback.
 */
#include "gui/cloud/link/ICloud.h"

#include <gtest/gtest.h>

namespace qov::cloud {
namespace {

/// A stand-in that answers a series the cloud does not know.
class UnknownSeries : public ICloud {
public:
    void uploadExam(const std::shared_ptr<const exam::Series>&, const std::vector<exam::CineRef>&,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                    const std::shared_ptr<const exam::Share>&, UploadCallback completion) override {
        // An error answer still has to fill the result arguments; an empty list stands for no
        // upload targets.
        completion(Error{ErrorType::exceptionOcurred, "unused"}, {});
    }
    void checkUpload(const exam::Series&, UploadCallback completion) override {
        // The answer under test: an error of type notFound together with an empty list.
        completion(Error{ErrorType::notFound, "series"}, {});
    }
    void signIn(const QUrl&, const QString&, const QString&, SignInCallback completion) override {
        // Success is boost::none in the error position, followed by the values.
        completion(boost::none, "token", std::make_shared<const UserInfo>(), nullptr);
    }
    void getUserImage(const UserPtr&, UserImageCallback completion) override {
        completion(Error{ErrorType::notFound, "picture"}, 0, {});
    }
    void signOut(Completion completion) override { completion(boost::none); }
    void createAccount(const QUrl&, const QString&, const QString&, bool,
                       Completion completion) override {
        completion(boost::none);
    }
    void getUserSettings(UserSettingsCallback completion) override {
        completion(boost::none, nullptr, nullptr);
    }
    void getReviewers(ReviewersCallback completion) override {
        completion(boost::none, nullptr, nullptr);
    }
    void getDicomServers(DicomServersCallback completion) override {
        completion(boost::none, nullptr);
    }
    void getAnnotationBundles(AnnotationBundlesCallback completion) override {
        completion(boost::none, nullptr);
    }
    void getProtocols(ProtocolsCallback completion) override { completion(boost::none, nullptr); }
    void getSingleUseToken(int, SingleUseTokenCallback completion) override {
        completion(boost::none, "once");
    }
    void getUploadRegions(UploadRegionsCallback completion) override {
        completion(boost::none, std::make_shared<const DataUploadRegion>());
    }
};

TEST(CloudService, CompletionsCarryTheErrorFirst) {
    UnknownSeries service;
    // Calling through the base reference exercises the virtual interface that callers use, not the
    // concrete class.
    ICloud& cloud = service;
    boost::optional<Error> answer;
    cloud.checkUpload(exam::Series(),
                      [&](const boost::optional<Error>& error, const std::vector<S3Info>& infos) {
                          answer = error;
                          EXPECT_TRUE(infos.empty());
                      });
    // The callback has already run by now. Had it not been called, or been called without an
    // error, answer would be empty, and the assertion stops the test before it is dereferenced.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, ErrorType::notFound);
}

} // namespace
} // namespace qov::cloud
