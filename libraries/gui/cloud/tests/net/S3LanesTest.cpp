// The uploader's connections against a store that closes the connection part way through a
// post's body every time: each failure gives its connection back, so the post asked after
// the failures still moves, on a quiet machine and with every processor busy.

#include "core/testsupport/SlowRelay.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/cloud/tests/net/S3Posts.h"
#include "gui/cloud/transfer/S3.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;
using s3test::infoFor;
using s3test::Outcome;
using s3test::writeFile;

/// One spinning thread per processor while it lives, when asked for.
class BusyProcessors {
public:
    explicit BusyProcessors(bool busy) {
        const unsigned count = busy ? std::max(1u, std::thread::hardware_concurrency()) : 0u;
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyProcessors() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Five posts the store never answers hold five of the six connections; the sixth carries a
// post that the store cuts, asked again after each failure. However each cut reply ends,
// its connection comes back: every cut post ends, and so does the post asked after them.
TEST(S3Lanes, AStoreThatCutsEveryPostLosesNoConnection) {
    struct Case {
        const char* name;
        bool busy;
    };
    const Case cases[] = {{"a quiet machine", false}, {"every processor busy", true}};
    constexpr int held = 5;
    constexpr int cuts = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudPeer peer;
        peer.trustAuthority();
        Answer stall;
        stall.mode = Answer::Mode::stall;
        peer.setDefaultFor("/held", stall);
        Answer cut;
        cut.mode = Answer::Mode::closeAfter;
        cut.closeAfterBytes = 1000;
        peer.setDefaultFor("/cut", cut);
        test::SlowRelay relay{"127.0.0.1", peer.port(), {0, 0}};
        const auto urlOf = [&](const char* path) {
            return QStringLiteral("https://127.0.0.1:%1%2").arg(relay.port()).arg(path);
        };
        QTemporaryDir dir;
        const QString small = writeFile(dir, "small", "body");
        const QString large = writeFile(dir, "large", QByteArray(300000, 'z'));

        std::vector<std::unique_ptr<Outcome>> holding;
        Outcome last;
        std::atomic<int> cutEnded{0};
        std::mutex mutex;
        std::vector<std::string> cutErrors;
        // Longer than the test: the held posts keep their connections throughout.
        auto s3 = createS3(600000);
        for (int i = 0; i < held; ++i) {
            holding.push_back(std::make_unique<Outcome>());
            s3->postFile(small, infoFor(urlOf("/held")), nullptr, holding.back()->result());
        }
        ASSERT_TRUE(test::waitUntil([&] { return peer.requestCount() == std::size_t(held); }));

        {
            const BusyProcessors load(c.busy);
            // Asked again from the uploader's thread as each cut post ends, then the last.
            std::function<void()> postCut;
            postCut = [&] {
                s3->postFile(large, infoFor(urlOf("/cut")), nullptr,
                             std::make_shared<Result>([&](const boost::optional<Error>& error) {
                                 {
                                     const std::lock_guard<std::mutex> lock(mutex);
                                     cutErrors.push_back(error ? errorString(*error).toStdString()
                                                               : std::string("ok"));
                                 }
                                 if (++cutEnded < cuts) {
                                     postCut();
                                 } else {
                                     s3->postFile(small, infoFor(urlOf("/last")), nullptr,
                                                  last.result());
                                 }
                             }));
            };
            postCut();
            EXPECT_TRUE(test::waitUntil([&] { return last.isDone(); }, std::chrono::seconds(60)))
                << cutEnded.load() << " of " << cuts << " cut posts ended";
        }
        EXPECT_EQ(cutEnded.load(), cuts);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (const std::string& error : cutErrors) {
                EXPECT_NE(error, "ok");
            }
        }
        {
            const std::lock_guard<std::mutex> lock(last.mutex);
            EXPECT_TRUE(last.done && !last.error);
        }
        // The uploader's end stops the held posts before what their results use goes.
        s3.reset();
        for (const auto& outcome : holding) {
            EXPECT_FALSE(outcome->isDone());
        }
    }
}

// A cancel stops its group only: the group's waiting posts are dropped unsent, its moving
// ones aborted, each result completed as cancelled; the connections they held carry the
// other group's post.
TEST(S3Lanes, ACancelStopsItsGroupWaitingOrMovingAndFreesItsConnections) {
    CloudPeer peer;
    peer.trustAuthority();
    Answer stall;
    stall.mode = Answer::Mode::stall;
    peer.setDefaultFor("/group", stall);
    test::SlowRelay relay{"127.0.0.1", peer.port(), {0, 0}};
    const auto urlOf = [&](const char* path) {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(relay.port()).arg(path);
    };
    QTemporaryDir dir;
    const QString file = writeFile(dir, "file", "body");
    const QUuid group = QUuid::createUuid();
    std::vector<std::unique_ptr<Outcome>> grouped;
    Outcome other;
    auto s3 = createS3(600000);
    for (int i = 0; i < 8; ++i) {
        grouped.push_back(std::make_unique<Outcome>());
        s3->postFile(file, infoFor(urlOf("/group")), nullptr, grouped.back()->result(), group);
    }
    s3->postFile(file, infoFor(urlOf("/other")), nullptr, other.result(), QUuid::createUuid());
    ASSERT_TRUE(test::waitUntil([&] { return peer.requestCount() == 6; }));
    EXPECT_FALSE(other.isDone());

    s3->cancel(group);
    ASSERT_TRUE(other.wait());
    for (const auto& outcome : grouped) {
        ASSERT_TRUE(outcome->wait());
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(errorString(*outcome->error).toStdString(),
                  "Exception ocurred: Upload cancelled");
    }
    {
        const std::lock_guard<std::mutex> lock(other.mutex);
        EXPECT_FALSE(other.error);
    }
    // The two that waited never reached the store.
    EXPECT_EQ(peer.startedCount(), 7u);
}

} // namespace
} // namespace qov::cloud
