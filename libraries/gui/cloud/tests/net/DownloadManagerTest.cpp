/*
 * Runs DownloadManager against a local HTTPS peer and checks the exact order of what it reports. A
 * test scripts the peer's answers, queues downloads through the Downloads fixture and runs the
 * event loop until enough events are in. The done callbacks and the manager's two signals append
 * to one shared list, so their relative order can be compared as text. A download that ends adds
 * two events, its done callback first and then its signal, which is why the tests wait for twice
 * the number of downloads.
 */
#include "gui/cloud/transfer/DownloadManager.h"
#include "core/testsupport/EventLoop.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;

QByteArray contents(const QString& path) {
    QFile file(path);
    // The placeholder keeps a file that can't be opened apart from an empty one in the event text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// A manager whose events are written down in order as text.
struct Downloads {
    // Members are destroyed in reverse order, so the manager goes while the peer and the target
    // directory still exist.
    CloudPeer peer;
    QTemporaryDir dir;
    DownloadManager manager;
    std::vector<std::string> events;

    Downloads() {
        peer.trustAuthority();
        QObject::connect(&manager, &DownloadManager::downloadSucceeded,
                         [this](const QUrl& url, const QString& path) {
                             // The file is read inside the signal handler, so the event shows what
                             // was on disk at the moment success was announced.
                             events.push_back("succeeded " + url.path().toStdString() + " " +
                                              contents(path).toStdString());
                         });
        QObject::connect(&manager, &DownloadManager::downloadFailed, [this](const QUrl& url) {
            events.push_back("failed " + url.path().toStdString());
        });
    }
    QString target(const QString& name) const { return dir.filePath(name); }
    // The started count is read when the callback runs, not when the download is queued. "done b
    // ok after 2 started" therefore shows that the third request had not started when b ended.
    DownloadManager::Done done(const std::string& name) {
        return std::make_shared<std::function<void(bool)>>([this, name](bool ok) {
            events.push_back("done " + name + (ok ? " ok" : " failed") + " after " +
                             std::to_string(peer.startedCount()) + " started");
        });
    }
    bool waitFor(std::size_t count) {
        return test::processUntil([&] { return events.size() >= count; });
    }
};

TEST(Downloads, RunOneAfterAnotherInOrder) {
    Downloads d;
    Answer slow; // the first answer trickles in, so the others must wait for it
    slow.body = "first";
    slow.chunkBytes = 1;
    // Five one-byte chunks at 20 ms make the first answer last roughly 100 ms, long enough for an
    // early second request to show in the counts.
    slow.chunkIntervalMs = 20;
    d.peer.enqueue(slow);
    d.peer.enqueue(Answer::json(200, "second"));
    d.peer.enqueue(Answer::json(200, "third"));
    for (const char* name : {"a", "b", "c"}) {
        d.manager.download(QUrl(d.peer.url(QString("/") + name)), d.target(name), 5000,
                           d.done(name));
    }
    ASSERT_TRUE(d.waitFor(6));
    EXPECT_EQ(d.events,
              (std::vector<std::string>{"done a ok after 1 started", "succeeded /a first",
                                        "done b ok after 2 started", "succeeded /b second",
                                        "done c ok after 3 started", "succeeded /c third"}));
}

TEST(Downloads, BurstsWithinTheLimitNeverTimeOut) {
    Downloads d;
    Answer bursts; // 2.5 s in all, never more than 100 ms without data
    bursts.body = "0123456789abcdefghijklmno";
    bursts.chunkBytes = 1;
    bursts.chunkIntervalMs = 100;
    d.peer.enqueue(bursts);
    std::vector<double> fractions;
    // The 25 bytes take about 2500 ms against a limit of 2000 ms, so this passes only if the limit
    // applies to time without data and not to the whole download.
    d.manager.download(
        QUrl(d.peer.url("/slow")), d.target("slow"), 2000,
        std::make_shared<std::function<void(double)>>([&](double f) { fractions.push_back(f); }),
        d.done("slow"));
    ASSERT_TRUE(d.waitFor(2));
    EXPECT_EQ(d.events[1], "succeeded /slow 0123456789abcdefghijklmno");
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST(Downloads, FailuresRemoveTheFileAndTheQueueMovesOn) {
    Downloads d;
    Answer stall;
    stall.mode = Answer::Mode::stall;
    Answer redirect;
    redirect.status = 307;
    redirect.headers = {{"Location", "https://127.0.0.1:1/x"}};
    // Answers are used up in order by requests that reach the peer. The bad target and the plain
    // http URL never get there, so the fourth answer is still waiting for /ok.
    d.peer.enqueue(Answer::json(404, "missing"));
    d.peer.enqueue(redirect);
    d.peer.enqueue(stall);
    d.peer.enqueue(Answer::json(200, "fine"));
    // Puts a file at the plain http download's target beforehand, to show that a download refused
    // before it starts leaves existing content alone.
    QFile old(d.target("plain"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    d.manager.download(QUrl(d.peer.url("/404")), d.target("404"), 5000, d.done("404"));
    d.manager.download(QUrl(d.peer.url("/307")), d.target("307"), 5000, d.done("307"));
    // The short limit of 300 ms is what ends this one, as the peer never answers it.
    d.manager.download(QUrl(d.peer.url("/stall")), d.target("stall"), 300, d.done("stall"));
    d.manager.download(QUrl(d.peer.url("/bad")), d.dir.filePath("no/such/dir/file"), 5000,
                       d.done("bad target"));
    d.manager.download(QUrl(QString("http://127.0.0.1:%1/plain").arg(d.peer.port())),
                       d.target("plain"), 5000, d.done("plain http"));
    d.manager.download(QUrl(d.peer.url("/ok")), d.target("ok"), 5000, d.done("ok"));
    ASSERT_TRUE(d.waitFor(12));
    EXPECT_EQ(d.events,
              (std::vector<std::string>{"done 404 failed after 1 started", "failed /404",
                                        "done 307 failed after 2 started", "failed /307",
                                        "done stall failed after 3 started", "failed /stall",
                                        "done bad target failed after 3 started", "failed /bad",
                                        "done plain http failed after 3 started", "failed /plain",
                                        "done ok ok after 4 started", "succeeded /ok fine"}));
    // These three reached the peer before failing, so a partly written target would be left here
    // if the manager did not remove it.
    for (const char* gone : {"404", "307", "stall"}) {
        EXPECT_FALSE(QFileInfo::exists(d.target(gone))) << gone;
    }
    EXPECT_EQ(contents(d.target("plain")), "kept");
}

// Nobody waits for ever: the waiting requests fail as the running one does, in order,
// and nothing more starts.
TEST(Downloads, CancelAllEndsTheRunningAndTheWaitingOnes) {
    Downloads d;
    Answer stall;
    stall.mode = Answer::Mode::stall;
    d.peer.setDefault(stall);
    for (const char* name : {"a", "b", "c"}) {
        d.manager.download(QUrl(d.peer.url(QString("/") + name)), d.target(name), 60000,
                           d.done(name));
    }
    // Cancelling only after the peer has the first request ensures that a is running while b and c
    // still wait.
    ASSERT_TRUE(test::processUntil([&] { return d.peer.requestCount() == 1; }));
    d.manager.cancelAll();
    ASSERT_TRUE(d.waitFor(6));
    // Gives a late start or a surplus event the chance to arrive before the exact comparisons
    // below.
    test::drainEvents();
    EXPECT_EQ(d.events, (std::vector<std::string>{"done a failed after 1 started", "failed /a",
                                                  "done b failed after 1 started", "failed /b",
                                                  "done c failed after 1 started", "failed /c"}));
    EXPECT_EQ(d.peer.startedCount(), 1u);
}

} // namespace
} // namespace qov::cloud
