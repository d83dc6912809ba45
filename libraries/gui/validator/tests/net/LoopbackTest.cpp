// Sign-in, refresh and sign-out over a loopback HTTPS cloud, through the stand-in client,
// into the user settings cache.

#include "gui/validator/Validator.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/cloud/link/CloudEndpoint.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/secrets/MemoryStore.h"
#include "gui/usersettingscache/UserSettingsCache.h"
#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

using cloudpeer::Answer;

/// Records the addresses handed to the system browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The handler is process-wide and finds the slot by its name, "open", so the slot's name and
    // Q_OBJECT have to stay as they are. The destructor unsets it, so that https addresses opened
    // in a later test do not land in this recorder.
    UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Neither value holds a character that JSON escapes, so a plain search of a body or a log line
// finds it exactly as written here.
const QByteArray password = "Pa55-word!";
const QByteArray token = "tok-9f8e7d";

// Joins the peer, the client, the validator and the cache into one chain that runs for real in
// each test. Default answers cover a full sign-in and a refresh. A test changes single steps with
// enqueueFor, whose answer serves one request, after which the default serves that path again.
class LoopbackTest : public ::testing::Test {
protected:
    LoopbackTest() {
        peer.trustAuthority();
        const QByteArray user = R"({"id":5,"email":"me@x.org","first_name":"Ann","extra":1})";
        // The pieces join into {"token":"tok-9f8e7d","user":{...},"probes":[]}, with the same user
        // record that the refresh gets from /api/v2/user below.
        peer.setDefaultFor("/api/v2/auth/signin",
                           Answer::json(200, R"({"token":")" + token + R"(","user":)" + user +
                                                 R"(,"probes":[]})"));
        peer.setDefaultFor("/api/v2/user",
                           Answer::json(200, R"({"user":)" + user + R"(,"probes":[]})"));
        // The 5 in this path is the id of the user record above; the two have to change together.
        peer.setDefaultFor("/api/v2/users/5/image", Answer::json(200, "picture"));
        // One reviewer and one picture link share the id 9. The first test counts on exactly one
        // reviewer reaching the cache.
        peer.setDefaultFor(
            "/api/v2/reviewers",
            Answer::json(200,
                         R"({"reviewers":[{"id":9,"name":"Bo","institution":1,"type":"user"}],)"
                         R"("pictures":[{"id":9,"url":"https://127.0.0.1/9.png"}]})"));
        peer.setDefaultFor("/api/v2/dicomservers", Answer::json(200, "[]"));
        peer.setDefaultFor("/api/v2/annotationbundles", Answer::json(200, "[]"));
        peer.setDefaultFor("/api/v2/protocols", Answer::json(200, "[]"));
        peer.setDefaultFor("/api/v2/auth/signout", Answer::json(200, "{}"));

        // Settings go to the temporary directory and secrets to memory, so each test starts from
        // an empty cache and leaves nothing behind.
        cache = std::make_unique<UserSettingsCache>(QDir(dir.path()),
                                                    std::make_shared<secrets::MemoryStore>());
        validator = std::make_unique<Validator>([](QString, QString) { return true; }, queue,
                                                client, nullptr, cloud::defaultCloudUrl());
        Validator* v = validator.get();
        UserSettingsCache* c = cache.get();
        // The validator does not know the cache: these connections are the only way its results
        // get there. The cache expectations of the tests rest on them, signedIn() and token() on
        // validationSuccess and signedOut above all.
        QObject::connect(v, &Validator::validationSuccess, c, &UserSettingsCache::changedUser);
        QObject::connect(v, &Validator::settingsRefresh, c, &UserSettingsCache::settingsRefresh);
        QObject::connect(v, &Validator::reviewersRefresh, c, &UserSettingsCache::reviewersRefresh);
        QObject::connect(v, &Validator::dicomServersRefresh, c,
                         &UserSettingsCache::dicomServersRefresh);
        QObject::connect(v, &Validator::annotationBundlesRefresh, c,
                         &UserSettingsCache::annotationBundlesRefresh);
        QObject::connect(v, &Validator::protocolsRefresh, c, &UserSettingsCache::protocolsRefresh);
        QObject::connect(v, &Validator::signedOut, c, &UserSettingsCache::signedOut);
        // The tests measure progress by this count, since a sign-in and a refresh each run as a
        // series of operations.
        QObject::connect(v, &Validator::operationComplete, [this] { ++completed; });
        // Delivers what the construction posted, so that a test begins with an idle event loop.
        test::drainEvents();
    }

    // Taken from the running peer, so that the address always names the port it listens on.
    QUrl host() const { return QUrl(peer.url("/")); }

    void signIn() {
        // A whole sign-in completes four operations, and the wait is for exactly that total, so
        // the count must still be zero on entry. A sign-in that was refused earlier in the test
        // does no harm, as it completes none. A failed ASSERT returns from this helper only, not
        // from the test that called it.
        validator->developerSignIn(host(), "me@x.org", QString::fromUtf8(password));
        ASSERT_TRUE(test::processUntil([&] { return completed == 4; }));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // validator goes while the cache, the queue, the client and the peer it works with still
    // exist.
    cloudpeer::CloudPeer peer;
    // Starts with an empty address and an empty token; the sign-in under test has to supply both.
    cloudclient::CloudClient client{QUrl(), QString()};
    QTemporaryDir dir;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    std::unique_ptr<UserSettingsCache> cache;
    std::unique_ptr<Validator> validator;
    // Runs on through the whole test and is never reset: 4 after a sign-in, then 4 + 5 = 9 after
    // one refresh.
    int completed = 0;
};

TEST_F(LoopbackTest, SignInRefreshAndSignOutKeepTheSecretsOutOfUrlsAndLogs) {
    // One recorder for each level value from 0 to 7, set up before the sign-in, so that the search
    // at the end covers what was logged during the whole session.
    std::vector<std::unique_ptr<test::LogRecords>> logs;
    for (int level = 0; level < 8; ++level) {
        logs.push_back(std::make_unique<test::LogRecords>(static_cast<log::Level>(level)));
    }

    signIn();
    EXPECT_TRUE(cache->signedIn());
    EXPECT_EQ(cache->token(), token);
    EXPECT_EQ(cache->host(), host());
    ASSERT_TRUE(cache->reviewers().get());
    EXPECT_EQ(cache->reviewers().get()->size(), 1u);

    // The fourth completion can arrive while the validator still counts as refreshing. Waiting for
    // that to end makes the refresh asked next a run of its own, with five completions to add.
    ASSERT_TRUE(test::processUntil([&] { return !validator->refreshingSettings(); }));
    validator->refreshSettings();
    ASSERT_TRUE(
        test::processUntil([&] { return completed == 9 && !validator->refreshingSettings(); }));
    // The cache takes the name from "first_name" of the user record; "extra" in the same record
    // must not disturb the parsing.
    EXPECT_EQ(cache->name(), "Ann");

    validator->signOut();
    // Signing out needs an answer from the peer, so the cache is polled and not read at once.
    ASSERT_TRUE(test::processUntil([&] { return !cache->signedIn(); }));

    const std::vector<cloudpeer::Request> requests = peer.requests();
    // A lower bound only, but it keeps the loop below from passing over a list that is nearly
    // empty.
    ASSERT_GE(requests.size(), 12u);
    // The first request is the one place where the password belongs, and only in its body. No
    // token exists yet, so it must go out without an Authorization header.
    EXPECT_EQ(requests.front().path, "/api/v2/auth/signin");
    EXPECT_TRUE(requests.front().body.contains(password));
    EXPECT_TRUE(requests.front().header("Authorization").isEmpty());
    for (const cloudpeer::Request& request : requests) {
        EXPECT_FALSE(request.path.contains(password)) << request.path.toStdString();
        EXPECT_FALSE(request.path.contains(token)) << request.path.toStdString();
        // Every other request, the sign-out included, has to be signed. This also shows that the
        // token is not dropped before the sign-out has been sent.
        if (request.path != "/api/v2/auth/signin") {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + token)
                << request.path.toStdString();
            EXPECT_FALSE(request.body.contains(password));
        }
    }
    EXPECT_EQ(requests.back().path, "/api/v2/auth/signout");

    // Without this flag the two searches would also pass if nothing at all had been recorded.
    bool logged = false;
    for (const auto& records : logs) {
        for (const std::string& line : records->texts()) {
            logged = true;
            EXPECT_EQ(line.find(password.toStdString()), std::string::npos) << line;
            EXPECT_EQ(line.find(token.toStdString()), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(logged);
}

/// A sign-in answer for the account of that id, e-mail and token.
Answer signInAnswer(int id, const QByteArray& email, const QByteArray& token) {
    return Answer::json(200, R"({"token":")" + token + R"(","user":{"id":)" +
                                 QByteArray::number(id) + R"(,"email":")" + email +
                                 R"("},"probes":[]})");
}

// Sign-ins and sign-outs asked of the client one after the other, each before the answer of
// the one before, some of whose answers the peer holds back; then the client's next call.
TEST_F(LoopbackTest, OnlyTheSignInOrSignOutAskedLastSetsTheClientsToken) {
    enum class Ask { signIn, signOut };
    struct Step {
        Ask ask;
        bool held;            ///< answered only after every later step has been answered
        bool refused = false; ///< a sign-in the peer refuses
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QByteArray bearer; ///< of the next call; empty: it is refused unsigned, unsent
    };
    // Tokens are numbered by the position of their step, so "tok-3" is the token of the third step
    // even where the second is a sign-out. In the last case the refused sign-in brings no token,
    // and it must not bring back tok-1, which the sign-out before it gave up.
    const std::vector<Case> cases{
        {"a sign-in answered after a later sign-in",
         {{Ask::signIn, true}, {Ask::signIn, false}},
         "Bearer tok-2"},
        {"a sign-in answered after a later sign-out",
         {{Ask::signIn, false}, {Ask::signIn, true}, {Ask::signOut, false}},
         ""},
        {"a sign-out answered after a later sign-in",
         {{Ask::signIn, false}, {Ask::signOut, true}, {Ask::signIn, false}},
         "Bearer tok-3"},
        {"a sign-out and a refused sign-in after it",
         {{Ask::signIn, false}, {Ask::signOut, true}, {Ask::signIn, false, true}},
         ""},
    };
    // The cases share one client and one peer, so a case starts with the token that the case
    // before left, and request counts are compared only with a count taken just before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<cloudpeer::Hold>> holds;
        std::atomic<int> answered{0};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const QByteArray number = QByteArray::number(static_cast<int>(i + 1));
            Answer answer = step.ask == Ask::signOut ? Answer::json(200, "{}")
                            : step.refused           ? Answer::json(401, R"({"detail":"no"})")
                                                     : signInAnswer(static_cast<int>(i + 1),
                                                                    "u" + number + "@x.org", "tok-" + number);
            if (step.held) {
                // The answer and this list share the hold: the peer waits on it, and the test
                // releases it once all steps have been asked.
                holds.push_back(std::make_shared<cloudpeer::Hold>());
                answer.hold = holds.back();
            }
            const QByteArray path =
                step.ask == Ask::signOut ? "/api/v2/auth/signout" : "/api/v2/auth/signin";
            // Queued before the request is made, so that the default answer for the path cannot be
            // used in its place.
            peer.enqueueFor(path, answer);
            const std::size_t received = peer.requestCount();
            if (step.ask == Ask::signOut) {
                client.signOut([&](const boost::optional<cloud::Error>&) { ++answered; });
            } else {
                client.signIn(cloud::apiUrl(host()), "u" + number + "@x.org",
                              QString::fromUtf8(password),
                              [&](const boost::optional<cloud::Error>&, const QByteArray&,
                                  const cloud::UserPtr&, const cloud::ProbesPtr&) { ++answered; });
            }
            // Each request reaches the peer before the next is asked, so that it takes its
            // own answer.
            ASSERT_TRUE(test::processUntil([&] { return peer.requestCount() == received + 1; }));
            if (!step.held) {
                // Steps asked so far less those held back. At the third step of the sign-out case
                // with one held sign-in, that is 3 - 1 = 2 answers.
                const int expected = static_cast<int>(i + 1 - holds.size());
                ASSERT_TRUE(test::processUntil([&] { return answered.load() == expected; }));
            }
        }
        // Only now do the held answers arrive, each later than the answers of the steps that were
        // asked after it and not held.
        for (const auto& hold : holds) {
            hold->release();
        }
        // Waits for the late answers as well; before that, the next call could go out while one of
        // them may still change the token.
        ASSERT_TRUE(test::processUntil(
            [&] { return answered.load() == static_cast<int>(c.steps.size()); }));

        const std::size_t before = peer.requestCount();
        std::atomic<bool> done{false};
        boost::optional<cloud::Error> failure;
        client.getDicomServers(
            [&](const boost::optional<cloud::Error>& error, const cloud::DicomServersPtr&) {
                // Set before done, so that the wait below, which looks only at done, finds the
                // result in place.
                failure = error;
                done = true;
            });
        ASSERT_TRUE(test::processUntil([&] { return done.load(); }));
        // Without a token the client must fail the call by itself; the unchanged request count
        // shows that nothing was sent.
        if (c.bearer.isEmpty()) {
            EXPECT_TRUE(failure) << "the call went out signed";
            EXPECT_EQ(peer.requestCount(), before);
        } else {
            EXPECT_FALSE(failure);
            // Stops here if no request was added, as the last entry would then belong to an
            // earlier step and its header would prove nothing.
            ASSERT_EQ(peer.requestCount(), before + 1);
            EXPECT_EQ(peer.requests().back().header("Authorization"), c.bearer);
        }
    }
}

TEST_F(LoopbackTest, TwoOverlappingSignInsEndWithTheAccountAskedLast) {
    test::LogRecords info(log::Level::info);
    auto hold = std::make_shared<cloudpeer::Hold>();
    Answer first = signInAnswer(5, "ann@x.org", "tok-ann");
    // Holds back Ann's answer until the whole chain of Bo's sign-in has run.
    first.hold = hold;
    peer.enqueueFor("/api/v2/auth/signin", first);
    peer.enqueueFor("/api/v2/auth/signin", signInAnswer(6, "bo@x.org", "tok-bo"));
    // The fixture's default names user 5. With it, the refresh would put id 5 into the cache and
    // look like the very mistake this test looks for.
    peer.setDefaultFor("/api/v2/user",
                       Answer::json(200, R"({"user":{"id":6,"email":"bo@x.org"},"probes":[]})"));

    validator->developerSignIn(host(), "ann@x.org", QString::fromUtf8(password));
    // Ann's request must be at the peer before Bo's is asked, because the queued answers go out in
    // the order in which requests arrive.
    ASSERT_TRUE(test::processUntil([&] { return peer.requestCount() == 1; }));
    validator->developerSignIn(host(), "bo@x.org", QString::fromUtf8(password));
    // Four completions are Bo's chain alone, since Ann's sign-in has had no answer yet.
    ASSERT_TRUE(test::processUntil([&] { return completed == 4; }));
    EXPECT_FALSE(validator->validating());

    // The first answer lands last: it is dropped, or, wrongly, the account changes.
    const auto dropped = [&] {
        const std::vector<std::string> lines = info.texts();
        // Matches the whole text of the log line, so a change of its wording has to be made here
        // too.
        return std::find(lines.begin(), lines.end(),
                         "Dropped the answer of a sign-in that a later one replaced") !=
               lines.end();
    };
    hold->release();
    // Either outcome ends the wait. If the account did change, the expectations below report it,
    // where a wait for the log line alone would just run out of time.
    ASSERT_TRUE(test::processUntil([&] {
        const cloud::UserPtr user = cache->userInfo().get();
        return dropped() || (user && user->id == 5);
    }));
    ASSERT_TRUE(test::processUntil([&] { return !validator->refreshingSettings(); }));
    validator->refreshSettings();
    // At least nine, not exactly nine: a second chain would carry the count past 9, and the check
    // of the exact number below then says so.
    ASSERT_TRUE(
        test::processUntil([&] { return completed >= 9 && !validator->refreshingSettings(); }));

    ASSERT_TRUE(cache->userInfo().get());
    EXPECT_EQ(cache->userInfo().get()->id, 6);
    EXPECT_EQ(cache->token(), "tok-bo");
    EXPECT_EQ(completed, 9) << "a chain ran for the sign-in replaced";
    // Counts the requests that are not sign-ins. Together with the minimum below, it makes sure
    // the header check looked at a full chain and a refresh.
    std::size_t signed_ = 0;
    for (const cloudpeer::Request& request : peer.requests()) {
        if (request.path != "/api/v2/auth/signin") {
            ++signed_;
            EXPECT_EQ(request.header("Authorization"), "Bearer tok-bo")
                << request.path.toStdString();
        }
    }
    EXPECT_GE(signed_, 9u);
}

TEST_F(LoopbackTest, RejectedCredentialsAndTokensReachTheUser) {
    // Serves the first attempt only; the sign-in further down gets the default answer and
    // succeeds.
    peer.enqueueFor("/api/v2/auth/signin", Answer::json(401, R"({"detail":"no"})"));
    validator->developerSignIn(host(), "me@x.org", "wrong");
    ASSERT_TRUE(test::processUntil([&] { return !validator->resultMessage().isEmpty(); }));
    EXPECT_EQ(validator->resultMessage(), "The username or password is incorrect");
    EXPECT_FALSE(cache->signedIn());

    signIn();
    std::vector<bool> flags;
    // Connected after the good sign-in, so that the list holds only the changes made by the
    // refresh.
    QObject::connect(validator.get(), &Validator::invalidTokenChanged,
                     [&](bool invalid) { flags.push_back(invalid); });
    peer.enqueueFor("/api/v2/user", Answer::json(401, R"({"detail":"expired"})"));
    ASSERT_TRUE(test::processUntil([&] { return !validator->refreshingSettings(); }));
    validator->refreshSettings();
    // The step answered with 401 completes like the others, so the total still reaches 4 + 5 = 9.
    ASSERT_TRUE(test::processUntil([&] { return completed == 9; }));
    // The later steps succeed and clear it again.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(LoopbackTest, WebsiteLinkUploadRegionsAndAccountsOverTheClient) {
    // The token is made of characters that mean something in a query: "&" would end the value, "#"
    // would start the fragment, and "+" is often read as a space. It comes back whole only if the
    // validator percent-encodes it.
    peer.setDefaultFor("/api/v2/users/5/singleusetoken",
                       Answer::json(200, R"({"token":"once+&#"})"));
    peer.setDefaultFor("/api/v2/uploadregions",
                       Answer::json(200, R"({"regions":{"eu":"https://eu.example.org"}})"));
    signIn();

    // Must exist before the website is opened, or the address would go to the real browser.
    UrlRecorder browser;
    validator->openCloudWebsite();
    ASSERT_TRUE(test::processUntil([&] { return !browser.opened.empty(); }));
    const QUrlQuery query(browser.opened[0]);
    EXPECT_EQ(browser.opened[0].host(), "127.0.0.1");
    EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), "once+&#");
    EXPECT_EQ(query.queryItemValue("username", QUrl::FullyDecoded), "me@x.org");

    std::map<std::string, QString> regions;
    QObject::connect(validator.get(), &Validator::uploadRegionsRefresh,
                     [&](const std::map<std::string, QString>& r) { regions = r; });
    validator->onCheckUploadRegions();
    ASSERT_TRUE(test::processUntil([&] { return !regions.empty(); }));
    EXPECT_EQ(regions, (std::map<std::string, QString>{{"eu", "https://eu.example.org"}}));

    // Account creation carries no token; a reply of the wrong form is an error.
    peer.setDefaultFor("/api/v2/accounts", Answer::json(201, "{}"));
    // Queued ahead of the default, this reply has a list where an object of names and addresses is
    // expected.
    peer.enqueueFor("/api/v2/uploadregions", Answer::json(200, R"({"regions":["eu"]})"));
    std::atomic<int> answers{0};
    std::atomic<bool> created{false};
    std::atomic<bool> malformed{false};
    client.createAccount(cloud::apiUrl(host()), "new@x.org", QString::fromUtf8(password), true,
                         [&](const boost::optional<cloud::Error>& error) {
                             created = !error;
                             ++answers;
                         });
    client.getUploadRegions(
        [&](const boost::optional<cloud::Error>& error, const cloud::DataUploadRegionPtr& r) {
            // Needs both an error and no regions, so a reply that was read in part does not count
            // as refused.
            malformed = error && !r;
            ++answers;
        });
    ASSERT_TRUE(test::processUntil([&] { return answers.load() == 2; }));
    EXPECT_TRUE(created.load());
    EXPECT_TRUE(malformed.load());
    // Exactly one such request is expected; without the count, the checks in the loop could be
    // skipped unnoticed. The client is signed in at this point, so the missing header is a choice
    // it makes for this call.
    int accounts = 0;
    for (const cloudpeer::Request& request : peer.requests()) {
        if (request.path == "/api/v2/accounts") {
            ++accounts;
            EXPECT_TRUE(request.header("Authorization").isEmpty());
            EXPECT_TRUE(request.body.contains(R"("newsletter":true)"));
            EXPECT_TRUE(request.body.contains(password));
        }
    }
    EXPECT_EQ(accounts, 1);
}

TEST_F(LoopbackTest, ARedirectIsAFailureAndCarriesNoSecretsElsewhere) {
    signIn();
    cloudpeer::CloudPeer elsewhere;
    elsewhere.trustAuthority();
    // A valid sign-in answer for any path: if the client followed a redirect, the call would
    // succeed here and be noticed.
    elsewhere.setDefault(Answer::json(200, R"({"token":"stolen","user":{"id":1},"probes":[]})"));
    const QByteArray target = elsewhere.url("/caught").toUtf8();

    struct Case {
        int status;
        QByteArray path;
    };
    // Covers a signed call and a sign-in. 307 and 308 keep the method and the body, so following
    // the 308 would send the password on, while following a redirect of the settings call could
    // send the token.
    for (const Case& c : {Case{302, "/api/v2/user"}, Case{307, "/api/v2/user"},
                          Case{308, "/api/v2/auth/signin"}, Case{301, "/api/v2/auth/signin"}}) {
        SCOPED_TRACE(c.status);
        Answer redirect = Answer::json(c.status, "{}");
        redirect.headers.append({"Location", target});
        peer.enqueueFor(c.path, redirect);
        std::atomic<bool> answered{false};
        boost::optional<cloud::Error> failure;
        // Both kinds of call end here. The error is stored before the flag that the wait looks at.
        const auto done = [&](const boost::optional<cloud::Error>& error) {
            failure = error;
            answered = true;
        };
        if (c.path == "/api/v2/user") {
            client.getUserSettings([&](const boost::optional<cloud::Error>& error,
                                       const cloud::UserPtr&,
                                       const cloud::ProbesPtr&) { done(error); });
        } else {
            client.signIn(cloud::apiUrl(host()), "me@x.org", QString::fromUtf8(password),
                          [&](const boost::optional<cloud::Error>& error, const QByteArray&,
                              const cloud::UserPtr&, const cloud::ProbesPtr&) { done(error); });
        }
        ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
        ASSERT_TRUE(failure);
        // The redirect has to be reported by its own status, for example "Unexpected HTTP status
        // 302", and not as a failure of the second peer.
        EXPECT_TRUE(
            failure->message.startsWith(QStringLiteral("Unexpected HTTP status %1").arg(c.status)))
            << failure->message.toStdString();
    }
    // Checks requests that were started, which is stricter than counting those received whole.
    EXPECT_EQ(elsewhere.startedCount(), 0u);
    // The token of the sign-in still serves.
    std::atomic<bool> answered{false};
    // The last two cases were sign-ins that failed; they must not have replaced or cleared the
    // token got at the start.
    client.getUserSettings([&](const boost::optional<cloud::Error>& error, const cloud::UserPtr&,
                               const cloud::ProbesPtr&) {
        EXPECT_FALSE(error);
        answered = true;
    });
    ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
    EXPECT_EQ(peer.requests().back().header("Authorization"), "Bearer " + token);
}

TEST_F(LoopbackTest, APasswordEchoedInAnErrorReplyIsRedactedAsWritten) {
    // As the client writes it into its JSON body: the quote and the backslash escaped.
    const QString secret = QStringLiteral("Pa\"55\\w/rd");
    // A raw literal, so each backslash counts: the 10 characters Pa"55\w/rd become the 12
    // characters Pa\"55\\w/rd, and the slash stays as it is.
    const QByteArray echoed = R"(Pa\"55\\w/rd)";
    // These two calls send a password in their body, so each has to hide it in its own errors.
    for (const QByteArray& path :
         {QByteArray("/api/v2/auth/signin"), QByteArray("/api/v2/accounts")}) {
        SCOPED_TRACE(path.toStdString());
        peer.enqueueFor(path, Answer::json(400, R"({"request":{"password":")" + echoed +
                                                    R"(","username":"me@x.org"}})"));
        std::atomic<bool> answered{false};
        boost::optional<cloud::Error> failure;
        if (path.endsWith("signin")) {
            client.signIn(cloud::apiUrl(host()), "me@x.org", secret,
                          [&](const boost::optional<cloud::Error>& error, const QByteArray&,
                              const cloud::UserPtr&, const cloud::ProbesPtr&) {
                              failure = error;
                              answered = true;
                          });
        } else {
            client.createAccount(cloud::apiUrl(host()), "me@x.org", secret, false,
                                 [&](const boost::optional<cloud::Error>& error) {
                                     failure = error;
                                     answered = true;
                                 });
        }
        ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
        ASSERT_TRUE(failure);
        // Makes sure the client really escapes the password this way. If it wrote another form,
        // the search for the echoed form below would pass without meaning anything.
        ASSERT_TRUE(peer.requests().back().body.contains(echoed));
        EXPECT_FALSE(failure->message.contains(QString::fromUtf8(echoed)))
            << failure->message.toStdString();
        EXPECT_FALSE(failure->message.contains(secret)) << failure->message.toStdString();
        // The marker proves that the reply's text did reach the message; a message that left the
        // body out would pass the two checks above as well.
        EXPECT_TRUE(failure->message.contains("[redacted]")) << failure->message.toStdString();
    }
}

TEST_F(LoopbackTest, AFailedCallsLongBodyIsKeptOnlyAsFarAsItsErrorShows) {
    signIn();
    // 32 times the kilobyte kept: read and dropped over many pieces, small enough to stream
    // in time under the sanitizers beside the other call.
    peer.enqueueFor("/api/v2/user", Answer::json(404, QByteArray(32 << 10, 'n')));
    // A long answer of a call that succeeds is still read whole.
    QByteArray many = "[";
    // Each entry has at least 56 bytes, so 300 of them make more than 16 kilobytes, far beyond the
    // limit that applies to a failed call. The comma comes before every entry but the first.
    for (int i = 1; i <= 300; ++i) {
        many += (i > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) +
                R"(,"name":"Reviewer","institution":1,"type":"user"})";
    }
    peer.enqueueFor("/api/v2/reviewers",
                    Answer::json(200, R"({"reviewers":)" + many + R"(],"pictures":[]})"));
    // Starts after the sign-in, so that only warnings of the two calls below are compared.
    test::LogRecords warnings(log::Level::warn);
    std::atomic<int> answered{0};
    boost::optional<cloud::Error> failure;
    std::size_t reviewers = 0;
    client.getUserSettings([&](const boost::optional<cloud::Error>& error, const cloud::UserPtr&,
                               const cloud::ProbesPtr&) {
        failure = error;
        ++answered;
    });
    client.getReviewers([&](const boost::optional<cloud::Error>& error,
                            const cloud::ReviewersPtr& list, const cloud::UserPictureLinksPtr&) {
        EXPECT_FALSE(error);
        reviewers = list ? list->size() : 0;
        ++answered;
    });
    // Both calls run side by side, and the wait gets a limit of its own because of the long
    // bodies.
    ASSERT_TRUE(test::processUntil([&] { return answered == 2; }, 60000));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type, cloud::ErrorType::notFound);
    // Of the 32768 bytes sent, the message shows the first 1024 and then says that it was cut.
    EXPECT_TRUE(failure->message.endsWith(": " + QString(1024, QChar('n')) + " [truncated]"))
        << failure->message.left(200).toStdString();
    // Compares the whole list, so the warning has to come exactly once, however many pieces the
    // rest of the body arrives in.
    EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Reply body of HTTP status 404 longer "
                                                         "than 1025 bytes: the rest is dropped"});
    EXPECT_EQ(reviewers, 300u);
}

TEST_F(LoopbackTest, AnHttpHostReachesNothing) {
    // Only the scheme differs from the address the other tests sign in with.
    QUrl plain = host();
    plain.setScheme("http");
    validator->developerSignIn(plain, "me@x.org", QString::fromUtf8(password));
    // No wait for an answer is needed: the validator has to refuse the address before any request
    // is made.
    test::drainEvents();
    EXPECT_EQ(validator->resultMessage(), "The cloud address must start with https://");
    EXPECT_EQ(peer.startedCount(), 0u);

    // The client refuses one as well, should a caller hand it one.
    std::atomic<bool> answered{false};
    client.signIn(cloud::apiUrl(plain), "me@x.org", "x",
                  [&](const boost::optional<cloud::Error>& error, const QByteArray&,
                      const cloud::UserPtr&, const cloud::ProbesPtr&) {
                      // The refusal still arrives through the callback, so a caller that waits for
                      // an answer is not left waiting.
                      EXPECT_TRUE(error);
                      answered = true;
                  });
    ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
    EXPECT_EQ(peer.startedCount(), 0u);
}

} // namespace
} // namespace qov

#include "LoopbackTest.moc"
