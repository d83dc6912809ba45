#include "gui/cloud/ICloud.h"

#include <gtest/gtest.h>

namespace qov::cloud {
namespace {

/// A stand-in that answers a series the cloud does not know.
class UnknownSeries : public ICloud {
public:
    void uploadExam(const std::shared_ptr<const exam::Series>&, const std::vector<exam::CineRef>&,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                    const std::shared_ptr<const exam::Share>&, UploadCallback completion) override {
        completion(Error{ErrorType::exceptionOcurred, "unused"}, {});
    }
    void checkUpload(const exam::Series&, UploadCallback completion) override {
        completion(Error{ErrorType::notFound, "series"}, {});
    }
};

TEST(CloudService, CompletionsCarryTheErrorFirst) {
    UnknownSeries service;
    ICloud& cloud = service;
    boost::optional<Error> answer;
    cloud.checkUpload(exam::Series(),
                      [&](const boost::optional<Error>& error, const std::vector<S3Info>& infos) {
                          answer = error;
                          EXPECT_TRUE(infos.empty());
                      });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, ErrorType::notFound);
}

} // namespace
} // namespace qov::cloud
