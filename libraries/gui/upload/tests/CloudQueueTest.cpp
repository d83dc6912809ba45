/*
 * Exercises CloudQueue through a recording S3 uploader and checks which requests reach it, in what
 * order, and what happens when the queue is destroyed or a group is cancelled. The queue takes
 * ownership of the uploader, so uploader and test share a Seen record that outlives it. Requests
 * go in through the queue's methods, arrive at the uploader's overrides and are appended to Seen
 * under its mutex. The tests poll for arrivals instead of assuming that a request has arrived once
 * the queue call returns. The stored result and progress callbacks stay uncalled until a test
 * invokes them, so a transfer completes exactly when the test says so.
 */
#include "gui/upload/CloudQueue.h"

#include "core/testsupport/WaitUntil.h"
#include "gui/cloud/transfer/S3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace qov::upload {
namespace {

/// What the uploader saw, shared with the test after the uploader is gone.
struct Seen {
    std::mutex mutex;
    std::vector<QString> submitted; ///< cine ids or file paths, in submission order
    std::vector<QUuid> groups;      ///< of each submission
    /// "cancel <group>" among the submissions' texts, in the order the uploader got them.
    std::vector<QString> order;
    std::vector<cloud::ResultPtr> results;
    std::vector<cloud::ProgressPtr> progress;
    bool destroyed = false;
    bool submittedAfterDestruction = false;
};

class RecordingS3 : public cloud::S3 {
public:
    explicit RecordingS3(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    ~RecordingS3() override {
        // Seen is read from the test's side too, so the flag is written under the same mutex as
        // the submissions.
        const std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->destroyed = true;
    }
    void postFile(const QString& path, cloud::S3InfoPtr, cloud::ProgressPtr progress,
                  cloud::ResultPtr result, const QUuid& group) override {
        add(path, std::move(progress), std::move(result), group);
    }
    void postImages(const QUuid& id, patient::LoadedImagesPtr, cloud::S3InfoPtr,
                    cloud::ProgressPtr progress, cloud::ResultPtr result,
                    const QUuid& group) override {
        add(id.toString(), std::move(progress), std::move(result), group);
    }
    void cancel(const QUuid& group) override {
        const std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->order.push_back("cancel " + group.toString());
    }

private:
    // Both post methods end here. One push per vector under a single lock keeps index i of
    // submitted, groups, results and progress on the same request. order also receives cancels, so
    // its indices need not match the others.
    void add(const QString& what, cloud::ProgressPtr progress, cloud::ResultPtr result,
             const QUuid& group) {
        const std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->submittedAfterDestruction |= seen_->destroyed;
        seen_->submitted.push_back(what);
        seen_->groups.push_back(group);
        seen_->order.push_back(what);
        seen_->results.push_back(std::move(result));
        seen_->progress.push_back(std::move(progress));
    }
    std::shared_ptr<Seen> seen_;
};

// Takes the lock itself, so the caller must not hold it: std::mutex is not recursive.
std::size_t submittedCount(Seen& seen) {
    const std::lock_guard<std::mutex> lock(seen.mutex);
    return seen.submitted.size();
}

TEST(CloudQueue, HandsRequestsOnInOrderWithoutWaitingForTransfers) {
    auto seen = std::make_shared<Seen>();
    CloudQueue queue(std::make_unique<RecordingS3>(seen), nullptr);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    std::atomic<int> completions{0};
    std::vector<std::pair<qint64, qint64>> reported;
    queue.queueCineUpload(
        first, nullptr, nullptr,
        [&](qint64 sent, qint64 total) { reported.emplace_back(sent, total); },
        [&](const boost::optional<cloud::Error>&) { ++completions; });
    queue.queueCineUpload(second, nullptr, nullptr, {},
                          [&](const boost::optional<cloud::Error>&) { ++completions; });
    queue.queueRawUpload("/store/raw.tar", nullptr, {},
                         [&](const boost::optional<cloud::Error>&) { ++completions; });
    // None has completed, yet all three were submitted.
    ASSERT_TRUE(test::waitUntil([&] { return submittedCount(*seen) == 3; }));
    // Held while the callbacks below run. That cannot deadlock because they touch just the test's
    // locals, not Seen.
    const std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->submitted,
              (std::vector<QString>{first.toString(), second.toString(), "/store/raw.tar"}));
    EXPECT_EQ(completions, 0);
    (*seen->progress[0])(3, 9);
    // Index 0 is the first cine. The check directly follows the call, so the progress callback has
    // to run synchronously with 3 and 9 unchanged.
    EXPECT_EQ(reported, (std::vector<std::pair<qint64, qint64>>{{3, 9}}));
    // However often the uploader completes a request, its callback runs once.
    EXPECT_TRUE((*seen->results[0])(boost::none));
    // The first call returned true and consumed the completion. The late error returns false and
    // leaves the count at 1.
    EXPECT_FALSE((*seen->results[0])(cloud::Error{cloud::ErrorType::operationTimedOut, "late"}));
    EXPECT_EQ(completions, 1);
}

TEST(CloudQueue, EveryQueuedRequestReachesTheUploaderBeforeItGoes) {
    auto seen = std::make_shared<Seen>();
    {
        // The inner scope destroys the queue straight after the last request, without waiting, so
        // requests may still be pending at that point.
        CloudQueue queue(std::make_unique<RecordingS3>(seen), nullptr);
        for (int i = 0; i < 200; ++i) {
            queue.queueRawUpload(QString::number(i), nullptr, {}, {});
        }
    }
    const std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_TRUE(seen->destroyed);
    EXPECT_FALSE(seen->submittedAfterDestruction);
    ASSERT_EQ(seen->submitted.size(), 200u);
    // Requests are numbered 0 to 199, so a lost tail would show here as well as in the count.
    EXPECT_EQ(seen->submitted.back(), "199");
}

// A cancel names the upload its transfers were queued under, and reaches the uploader after
// every transfer queued before it, so that none of them escapes it.
TEST(CloudQueue, ACancelFollowsTheTransfersQueuedBeforeIt) {
    auto seen = std::make_shared<Seen>();
    CloudQueue queue(std::make_unique<RecordingS3>(seen), nullptr);
    const QUuid upload = QUuid::createUuid();
    const QUuid cine = QUuid::createUuid();
    queue.queueCineUpload(cine, nullptr, nullptr, {}, {}, upload);
    queue.queueRawUpload("/store/raw.tar", nullptr, {}, {}, upload);
    // Queued without a group, so it arrives with a null QUuid and is not covered by the cancel.
    queue.queueRawUpload("/store/other.tar", nullptr, {}, {});
    queue.cancelTransfers(upload);
    ASSERT_TRUE(test::waitUntil([&] {
        const std::lock_guard<std::mutex> lock(seen->mutex);
        // Three submissions and one cancel make four entries.
        return seen->order.size() == 4;
    }));
    const std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->order,
              (std::vector<QString>{cine.toString(), "/store/raw.tar", "/store/other.tar",
                                    "cancel " + upload.toString()}));
    EXPECT_EQ(seen->groups, (std::vector<QUuid>{upload, upload, QUuid()}));
}

} // namespace
} // namespace qov::upload
