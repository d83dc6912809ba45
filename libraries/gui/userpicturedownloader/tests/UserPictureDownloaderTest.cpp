/*
 * Runs a UserPictureDownloader against an HTTPS test peer whose answers are set per path, and
 * checks the batches it emits. The fixture stores what the two signals deliver in two vectors, so
 * a test queues links, turns the event loop until a vector grows and compares the entries. A link
 * that fails is expected as an entry with an empty body, while a link without a URL yields no
 * entry. Tests that expect silence drain the events before they look at the vectors.
 */
#include "gui/userpicturedownloader/UserPictureDownloader.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qov {
namespace {

using cloud::UserPicture;
using cloudpeer::Answer;

class DownloaderTest : public ::testing::Test {
protected:
    // The peer's authority is trusted before the downloader exists, so the TLS handshakes of later
    // requests can succeed.
    DownloaderTest() {
        peer.trustAuthority();
        peer.setDefaultFor("/1.png?sig=secret", Answer::json(200, "one"));
        // The 404 has a body, so the empty entry expected for it shows that an error body is not
        // passed on.
        peer.setDefaultFor("/2.png?sig=secret", Answer::json(404, "gone"));
        peer.setDefaultFor("/3.png", Answer::json(200, "three"));
        make();
    }

    // Replaces the downloader and with it the old connections; the vectors keep what they hold.
    // Call it before queuing links, since downloads still running in the old one are not reported.
    void make(int timeoutMs = 30000) {
        downloader = std::make_unique<UserPictureDownloader>(nullptr, timeoutMs);
        QObject::connect(downloader.get(), &UserPictureDownloader::gotUsers,
                         [this](const cloud::UserPicturesPtr& p) { users.push_back(p); });
        QObject::connect(downloader.get(), &UserPictureDownloader::gotInstitutions,
                         [this](const cloud::UserPicturesPtr& p) { institutions.push_back(p); });
    }

    QString url(const char* path) const { return peer.url(path); }

    static cloud::UserPictureLinksPtr links(std::vector<cloud::UserPictureLink> list) {
        return std::make_shared<const std::vector<cloud::UserPictureLink>>(std::move(list));
    }

    // Declared before the downloader, so the peer outlives it at teardown.
    cloudpeer::CloudPeer peer;
    std::unique_ptr<UserPictureDownloader> downloader;
    std::vector<cloud::UserPicturesPtr> users;
    std::vector<cloud::UserPicturesPtr> institutions;
};

TEST_F(DownloaderTest, ABatchEmitsOnceInLinkOrderWithFailuresEmpty) {
    // Capture starts before the links are queued, so the failed link's warning is recorded.
    test::LogRecords warnings(log::Level::warn);
    downloader->downloadLinks(links({{1, url("/1.png?sig=secret")},
                                     {2, url("/2.png?sig=secret")},
                                     {4, boost::none},
                                     {3, url("/3.png")}}));
    ASSERT_TRUE(test::processUntil([&] { return !users.empty(); }));
    // Lets anything still queued run, so that a second emission would show in the size check
    // below.
    test::drainEvents();

    ASSERT_EQ(users.size(), 1u);
    // Link 4 has no URL and leaves no entry; link 2 failed and keeps its place with an empty body.
    EXPECT_EQ(*users[0], (std::vector<UserPicture>{{1, "one"}, {2, ""}, {3, "three"}}));
    ASSERT_EQ(warnings.texts().size(), 1u);
    const std::string line = warnings.texts()[0];
    // rfind with position 0 can match only at the start, so this is a prefix test. The quote right
    // after "/2.png" shows that the query is cut from the logged URL.
    EXPECT_EQ(line.rfind(
                  "Cannot download user picture: '" + url("/2.png").toStdString() + "' reply: ", 0),
              0u)
        << line;
    EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST_F(DownloaderTest, NothingToFetchSendsAndEmitsNothing) {
    downloader->downloadLinks(nullptr);
    downloader->downloadLinks(links({{1, boost::none}}));
    // Each of the two roles lacks one half of the pair, so neither becomes a link.
    auto user = std::make_shared<cloud::UserInfo>();
    user->institutionroles.resize(2);
    user->institutionroles[0].id = 5;               // no logo
    user->institutionroles[1].logo = url("/3.png"); // no id
    downloader->onSettingsRefresh(user);
    downloader->onSettingsRefresh(nullptr);
    test::drainEvents();
    EXPECT_TRUE(users.empty());
    EXPECT_TRUE(institutions.empty());
    // The peer saw nothing either, so the silence is not a batch that was fetched and then
    // dropped.
    EXPECT_EQ(peer.startedCount(), 0u);
}

TEST_F(DownloaderTest, InstitutionLogosNeedAnIdAndALogo) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->institutionroles.resize(3);
    user->institutionroles[0].id = 5;
    user->institutionroles[0].logo = url("/3.png");
    // Id 6 has no logo and is left out, so the result goes from 5 straight to 7.
    user->institutionroles[1].id = 6;
    user->institutionroles[2].id = 7;
    user->institutionroles[2].logo = url("/1.png?sig=secret");
    downloader->onSettingsRefresh(user);
    ASSERT_TRUE(test::processUntil([&] { return !institutions.empty(); }));
    EXPECT_EQ(*institutions[0], (std::vector<UserPicture>{{5, "three"}, {7, "one"}}));
    EXPECT_TRUE(users.empty());
}

TEST_F(DownloaderTest, UnsafeAndOversizeLinksGiveEmptyEntries) {
    // The body is 10,485,761 bytes, one more than the limit of 10 * 1024 * 1024.
    peer.setDefaultFor("/big.png",
                       Answer::json(200, QByteArray(UserPictureDownloader::maximumBytes + 1, 'x')));
    // Only the scheme differs from link 5, which succeeds, so the scheme alone accounts for the
    // empty entry.
    QString plain = url("/3.png");
    plain.replace("https:", "http:");
    // Link 3 holds a null string, not boost::none: it counts as a link with a URL and so gets an
    // entry.
    downloader->downloadLinks(links({{1, QString("file:///etc/passwd")},
                                     {2, plain},
                                     {3, QString()},
                                     {4, url("/big.png")},
                                     {5, url("/3.png")}}));
    // The wait is longer than in the other tests because more than 10 MiB have to pass through
    // TLS.
    ASSERT_TRUE(test::processUntil([&] { return !users.empty(); }, 60000));
    EXPECT_EQ(*users[0],
              (std::vector<UserPicture>{{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, "three"}}));
    // Only the two https links were requested (a request may come twice over a reopened
    // connection).
    std::set<QByteArray> paths;
    for (const cloudpeer::Request& request : peer.requests()) {
        paths.insert(request.path);
    }
    EXPECT_EQ(paths, (std::set<QByteArray>{"/big.png", "/3.png"}));

    // A batch of refused links still ends, in a later turn.
    downloader->downloadLinks(links({{8, QString("data:image/png;base64,AA==")}}));
    // The call itself must not emit, even though no reply has to be awaited; the second batch
    // arrives only once the event loop runs.
    EXPECT_EQ(users.size(), 1u);
    ASSERT_TRUE(test::processUntil([&] { return users.size() == 2; }));
    EXPECT_EQ(*users[1], (std::vector<UserPicture>{{8, ""}}));
}

TEST_F(DownloaderTest, RedirectsAreFollowedOnlyToHttps) {
    // A plain listener the downgraded redirect would reach: it never answers.
    QTcpServer plain;
    // Without a port argument the system picks a free one, which serverPort() then puts into the
    // redirect target.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    Answer toHttps = Answer::json(302, "");
    toHttps.headers.append({"Location", url("/3.png").toUtf8()});
    Answer toHttp = Answer::json(302, "");
    toHttp.headers.append(
        {"Location", QString("http://127.0.0.1:%1/3.png").arg(plain.serverPort()).toUtf8()});
    peer.setDefaultFor("/to-https.png", toHttps);
    peer.setDefaultFor("/to-http.png", toHttp);

    downloader->downloadLinks(links({{1, url("/to-https.png")}, {2, url("/to-http.png")}}));
    ASSERT_TRUE(test::processUntil([&] { return !users.empty(); }));
    EXPECT_EQ(*users[0], (std::vector<UserPicture>{{1, "three"}, {2, ""}}));
    // Both links and the https target; a request may come twice over a reopened connection.
    std::set<QByteArray> paths;
    for (const cloudpeer::Request& request : peer.requests()) {
        paths.insert(request.path);
    }
    EXPECT_EQ(paths, (std::set<QByteArray>{"/to-https.png", "/3.png", "/to-http.png"}));
    // The event loop ran while the listener was open, so a followed downgrade would have left a
    // connection here.
    EXPECT_FALSE(plain.hasPendingConnections());
}

TEST_F(DownloaderTest, AStalledDownloadEndsAtTheTimeout) {
    // The stall never ends; the limit that ends it is short beside the wait's bound, yet
    // leaves a healthy download on a loaded machine (TLS under a sanitizer) room to finish.
    make(3000);
    Answer stall = Answer::json(200, "never");
    stall.mode = Answer::Mode::stall;
    peer.setDefaultFor("/stall.png", stall);
    // The second link can finish early, but its body is held back until the stalled one has
    // failed, as the batch is emitted whole.
    downloader->downloadLinks(links({{1, url("/stall.png")}, {2, url("/3.png")}}));
    ASSERT_TRUE(test::processUntil([&] { return !users.empty(); }));
    EXPECT_EQ(*users[0], (std::vector<UserPicture>{{1, ""}, {2, "three"}}));
}

TEST_F(DownloaderTest, BatchesAreIndependent) {
    // Nine bytes, one per chunk and 20 ms apart, keep the first batch busy long enough for the
    // second to overtake it.
    Answer slow = Answer::json(200, "slow-body");
    slow.chunkBytes = 1;
    slow.chunkIntervalMs = 20;
    peer.setDefaultFor("/slow.png", slow);
    // Both links carry id 1 and both entries are expected: results belong to links and are not
    // merged by id.
    downloader->downloadLinks(links({{1, url("/slow.png")}, {1, url("/3.png")}}));
    downloader->downloadLinks(links({{2, url("/1.png?sig=secret")}}));
    ASSERT_TRUE(test::processUntil([&] { return users.size() == 2; }));
    test::drainEvents();
    ASSERT_EQ(users.size(), 2u);
    std::vector<std::vector<UserPicture>> lists{*users[0], *users[1]};
    const std::vector<UserPicture> first{{1, "slow-body"}, {1, "three"}};
    const std::vector<UserPicture> second{{2, "one"}};
    // Either batch may finish first; what must hold is that neither takes entries from the other.
    EXPECT_TRUE((lists == std::vector<std::vector<UserPicture>>{first, second}) ||
                (lists == std::vector<std::vector<UserPicture>>{second, first}));
}

TEST_F(DownloaderTest, ADestroyedDownloaderEmitsNothing) {
    Answer stall = Answer::json(200, "never");
    stall.mode = Answer::Mode::stall;
    peer.setDefaultFor("/stall.png", stall);
    downloader->downloadLinks(links({{1, url("/stall.png")}}));
    // Waits until the request has reached the peer, so the downloader is destroyed with a download
    // in flight.
    ASSERT_TRUE(test::processUntil([&] { return peer.requestCount() >= 1; }));
    downloader.reset();
    test::drainEvents();
    EXPECT_TRUE(users.empty());
}

} // namespace
} // namespace qov
