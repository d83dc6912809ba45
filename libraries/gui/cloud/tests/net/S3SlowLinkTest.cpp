// The uploader behind a slow link: more posts than Qt Network opens connections to the store,
// a link that stops, a connection cut every time, and an end with posts still waiting.
//
// The link is slow towards the uploader: the store's answers come at a few kilobytes per
// second, and each of them restarts the post's inactivity limit. The uplink stays fast,
// since the system's socket takes megabytes of a post at once on loopback, all counted as
// sent, and so no upload progress would show that a post is moving.

#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/SlowRelay.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/cloud/tests/net/S3Posts.h"
#include "gui/cloud/transfer/S3.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;
using s3test::infoFor;
using s3test::Outcome;
using s3test::writeFile;

// Six answers share the link for one and a half limits: a post that waited timed in Qt's
// queue behind them would be cut before it started. Each answer still moves every tenth of
// a limit or so.
constexpr int limitMs = 2000;
constexpr std::size_t downRate = 96 << 10;
constexpr int answerBytes = 48 << 10;

QByteArray pathOf(std::size_t i) {
    return "/item" + QByteArray::number(qulonglong(i));
}

Answer slowAnswer() {
    Answer answer;
    answer.body = QByteArray(answerBytes, 'a');
    return answer;
}

class S3SlowLink : public ::testing::Test {
protected:
    void SetUp() override {
        peer.trustAuthority();
        peer.setDefault(slowAnswer());
    }

    static QString urlOf(const test::SlowRelay& through, const QByteArray& path) {
        return QStringLiteral("https://127.0.0.1:%1").arg(through.port()) + QString::fromUtf8(path);
    }
    /// Outcomes for `count` more posts. All are made before any post goes out, since the
    /// peer's thread may read them meanwhile.
    std::vector<Outcome*> makeOutcomes(std::size_t count) {
        std::vector<Outcome*> made;
        for (std::size_t i = 0; i < count; ++i) {
            outcomes.push_back(std::make_unique<Outcome>());
            made.push_back(outcomes.back().get());
        }
        return made;
    }
    void postFile(S3& s3, const QString& url, Outcome& outcome, const QByteArray& bytes = "body") {
        s3.postFile(writeFile(dir, QStringLiteral("f%1").arg(++files), bytes), infoFor(url),
                    outcome.progressFunction(), outcome.result());
    }
    std::size_t doneCount() const {
        std::size_t done = 0;
        for (const auto& outcome : outcomes) {
            done += outcome->isDone() ? 1 : 0;
        }
        return done;
    }
    bool allDone() const {
        return test::waitUntil([this] { return doneCount() == outcomes.size(); },
                               std::chrono::seconds(60));
    }
    /// How many requests for each path reached the peer whole.
    std::map<QByteArray, int> arrivals() const {
        std::map<QByteArray, int> counts;
        for (const auto& request : peer.requests()) {
            ++counts[request.path];
        }
        return counts;
    }
    static std::string describe(const Outcome& outcome) {
        const std::lock_guard<std::mutex> lock(outcome.mutex);
        if (!outcome.done) {
            return "not done";
        }
        return outcome.error ? errorString(*outcome.error).toStdString() : "ok";
    }

    CloudPeer peer;
    test::SlowRelay relay{"127.0.0.1", peer.port(), {0, downRate}};
    QTemporaryDir dir;
    int files = 0;
    // Before the uploader, whose thread may still report progress after a result.
    std::deque<std::unique_ptr<Outcome>> outcomes;
};

TEST_F(S3SlowLink, PostsBeyondTheConnectionsWaitUntimedAndAllArriveOnce) {
    constexpr std::size_t count = 8;
    const auto posts = makeOutcomes(count);
    // How many posts had ended when each request's head reached the peer: a waiting post
    // is handed to the network only once one before it has ended.
    std::mutex mutex;
    std::map<QByteArray, std::size_t> doneAtHead;
    for (std::size_t i = 0; i < count; ++i) {
        peer.setResponderFor(pathOf(i), [this, &mutex, &doneAtHead, path = pathOf(i)] {
            const std::lock_guard<std::mutex> lock(mutex);
            doneAtHead.emplace(path, doneCount());
            return slowAnswer();
        });
    }
    const auto s3 = createS3(limitMs);
    for (std::size_t i = 0; i < count; ++i) {
        postFile(*s3, urlOf(relay, pathOf(i)), *posts[i]);
    }
    ASSERT_TRUE(allDone());
    const auto arrived = arrivals();
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(describe(*posts[i]), "ok") << i;
        const auto found = arrived.find(pathOf(i));
        EXPECT_EQ(found == arrived.end() ? 0 : found->second, 1) << i;
    }
    EXPECT_EQ(peer.startedCount(), count);
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 6; i < count; ++i) {
        EXPECT_GE(doneAtHead[pathOf(i)], i - 5) << i;
    }
}

TEST_F(S3SlowLink, APostWhoseLinkStopsAfterItStartedIsStillCut) {
    // The stopped post has a link of its own, another host for the uploader, so the
    // others keep moving meanwhile: six of them and one waiting for its turn.
    test::SlowRelay stopping{"127.0.0.1", peer.port(), {0, downRate}};
    const auto posts = makeOutcomes(8);
    const auto s3 = createS3(limitMs);
    postFile(*s3, urlOf(stopping, "/stopped"), *posts[0]);
    ASSERT_TRUE(test::waitUntil([&] { return stopping.downBytes() > 0; }));
    stopping.pause();
    for (std::size_t i = 1; i < posts.size(); ++i) {
        postFile(*s3, urlOf(relay, pathOf(i)), *posts[i]);
    }
    ASSERT_TRUE(allDone());
    {
        const std::lock_guard<std::mutex> lock(posts[0]->mutex);
        ASSERT_TRUE(posts[0]->error);
        EXPECT_EQ(posts[0]->error->type, ErrorType::operationTimedOut);
        EXPECT_EQ(posts[0]->error->message, "No data transferred for 2 seconds");
    }
    for (std::size_t i = 1; i < posts.size(); ++i) {
        EXPECT_EQ(describe(*posts[i]), "ok") << i;
    }
    stopping.resume();
}

TEST_F(S3SlowLink, AConnectionCutEveryTimeFailsOnlyItsOwnPost) {
    Answer cut;
    cut.mode = Answer::Mode::closeAfter;
    cut.closeAfterBytes = 1000;
    peer.setDefaultFor("/cut", cut);
    // The cut post first, then as many again as fill the connections, and two that wait.
    const auto posts = makeOutcomes(8);
    const auto s3 = createS3(limitMs);
    postFile(*s3, urlOf(relay, "/cut"), *posts[0], QByteArray(300000, 'z'));
    for (std::size_t i = 1; i < posts.size(); ++i) {
        postFile(*s3, urlOf(relay, pathOf(i)), *posts[i]);
    }
    ASSERT_TRUE(allDone());
    {
        const std::lock_guard<std::mutex> lock(posts[0]->mutex);
        ASSERT_TRUE(posts[0]->error);
        EXPECT_EQ(posts[0]->error->type, ErrorType::exceptionOcurred);
    }
    const auto arrived = arrivals();
    for (std::size_t i = 1; i < posts.size(); ++i) {
        EXPECT_EQ(describe(*posts[i]), "ok") << i;
        const auto found = arrived.find(pathOf(i));
        EXPECT_EQ(found == arrived.end() ? 0 : found->second, 1) << i;
    }
}

TEST_F(S3SlowLink, AnEndWithPostsWaitingRunsNothingOfThem) {
    Answer stall;
    stall.mode = Answer::Mode::stall;
    peer.setDefault(stall);
    // Image bundles, whose images are read only when a post's body is made.
    constexpr std::size_t count = 9;
    std::atomic<int> reads[count] = {};
    const auto bundle = [&reads](std::size_t i) {
        auto images = std::make_shared<patient::LoadedImages>();
        images->images.emplace_back(3, std::make_shared<FrameTag>(), 0,
                                    InfoMap::make({{0, ImageInfo()}}),
                                    [&reads, i](const ImageInfo&, std::uint32_t, std::uint64_t) {
                                        ++reads[i];
                                        return std::make_shared<const DataBlock>(3, "img");
                                    });
        return images;
    };
    const auto posts = makeOutcomes(count);
    // What each result holds goes with it when the uploader drops the post.
    std::vector<std::weak_ptr<int>> held;
    auto s3 = createS3(limitMs);
    for (std::size_t i = 0; i < count; ++i) {
        auto token = std::make_shared<int>(0);
        held.push_back(token);
        Outcome& outcome = *posts[i];
        s3->postImages(QUuid::createUuid(), bundle(i), infoFor(urlOf(relay, pathOf(i))),
                       outcome.progressFunction(),
                       std::make_shared<Result>([&outcome, token](const boost::optional<Error>&) {
                           const std::lock_guard<std::mutex> lock(outcome.mutex);
                           outcome.done = true;
                       }));
    }
    // The six moving posts have reached the peer, which never answers them.
    ASSERT_TRUE(test::waitUntil([&] { return peer.requestCount() == 6; }));
    s3.reset();
    EXPECT_EQ(doneCount(), 0u);
    EXPECT_EQ(peer.startedCount(), 6u);
    for (std::size_t i = 0; i < count; ++i) {
        // The waiting posts never made their bodies.
        EXPECT_EQ(reads[i].load() > 0, i < 6) << i;
        EXPECT_TRUE(held[i].expired()) << i;
    }
}

} // namespace
} // namespace qov::cloud
