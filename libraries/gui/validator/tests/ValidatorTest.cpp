/*
 * Tests how Validator signs in and out, refreshes its lists step by step, creates accounts and
 * opens web pages. The fixture gives it a scripted cloud and a function queue, and turns its
 * signals into one ordered list of texts, so a test can compare whole sequences. Work is finished
 * over later turns of the event loop: a test triggers an action, answers the cloud request by hand
 * or through a preset answer, then pumps events until a condition holds, and only then checks.
 * Several tests hold answers back across a sign-out, a second sign-in or the validator's
 * destruction to show that late answers have no effect.
 */
#include "gui/validator/Validator.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/cloud/link/CloudEndpoint.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/validator/tests/ScriptedCloud.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds this overload through argument-dependent lookup, so it has to sit in the global
// namespace next to QString. With it, failed comparisons show readable text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qov {
namespace {

using cloud::Error;
using cloud::ErrorType;

/// Records the addresses handed to the system browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object system, so "open" must stay a slot
    // of a Q_OBJECT class, and renaming it means changing this string too. Because the class lives
    // in a .cpp file, the moc output is included at the end.
    UrlRecorder() {
        for (const char* scheme : {"https", "http"}) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    // Handlers are registered for the whole process, so they are removed here; otherwise the
    // registration would reach beyond the test that wanted it.
    ~UrlRecorder() override {
        for (const char* scheme : {"https", "http"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

cloud::UserPtr userWith(const QString& email, int id = 7) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->id = id;
    user->email = email;
    return user;
}

class ValidatorTest : public ::testing::Test {
protected:
    // Signals are connected before the events are drained, so whatever is emitted in that later
    // turn is recorded, while anything emitted inside the constructor is not. The question
    // callback captures the fixture, which outlives the validators because the tests hold them as
    // locals.
    std::unique_ptr<Validator> make(cloud::UserPtr user, QUrl url = cloud::defaultCloudUrl()) {
        auto validator = std::make_unique<Validator>(
            [this](QString question, QString second) {
                // Both texts are stored even when the second is empty, so one question adds two
                // entries to the list.
                questions << question << second;
                return accept;
            },
            queue, cloud, std::move(user), url);
        record(*validator);
        test::drainEvents(); // the machine settles in a later turn
        return validator;
    }

    // All signals but one feed the same list, so the order between different signals can be
    // checked as well as their number. A flag change is stored with its new value, such as
    // "validating 1".
    void record(Validator& v) {
        const auto add = [this](const QString& text) { events << text; };
        QObject::connect(&v, &Validator::validatingChanged,
                         [add](bool b) { add(b ? "validating 1" : "validating 0"); });
        QObject::connect(&v, &Validator::resultMessageChanged,
                         [add](const QString& m) { add("message " + m); });
        QObject::connect(&v, &Validator::mainUrlChanged,
                         [add](const QUrl& u) { add("mainUrl " + u.toString()); });
        QObject::connect(&v, &Validator::refreshingSettingsChanged,
                         [add](bool b) { add(b ? "refreshing 1" : "refreshing 0"); });
        QObject::connect(&v, &Validator::invalidTokenChanged,
                         [add](bool b) { add(b ? "invalidToken 1" : "invalidToken 0"); });
        QObject::connect(&v, &Validator::validationSuccess,
                         [add](const QUrl& u, const QByteArray& t) {
                             add("validationSuccess " + u.toString() + " " + QString::fromUtf8(t));
                         });
        QObject::connect(&v, &Validator::settingsRefresh, [add] { add("settingsRefresh"); });
        QObject::connect(&v, &Validator::reviewersRefresh, [add] { add("reviewersRefresh"); });
        QObject::connect(&v, &Validator::reviewerPictureLinksRefresh,
                         [add] { add("pictureLinks"); });
        QObject::connect(&v, &Validator::dicomServersRefresh,
                         [add] { add("dicomServersRefresh"); });
        QObject::connect(&v, &Validator::annotationBundlesRefresh,
                         [add] { add("annotationBundlesRefresh"); });
        QObject::connect(&v, &Validator::protocolsRefresh, [add] { add("protocolsRefresh"); });
        QObject::connect(&v, &Validator::newUserImage,
                         [add](std::int32_t id) { add(QString("image %1").arg(id)); });
        QObject::connect(&v, &Validator::accountCreated, [add] { add("accountCreated"); });
        QObject::connect(&v, &Validator::signedOut, [add] { add("signedOut"); });
        QObject::connect(&v, &Validator::uploadRegionsRefresh,
                         [add](const std::map<std::string, QString>& r) {
                             add(QString("regions %1").arg(r.size()));
                         });
        // Counted apart from the events, so tests can wait for a number of finished steps without
        // the count appearing in the sequences they compare.
        QObject::connect(&v, &Validator::operationComplete, [this] { ++completed; });
    }

    /// Every refresh step succeeds with empty lists.
    void succeedRefresh() {
        // The picture request has no answer here. It stays pending unless a test sets
        // images.answer, and then no "image" event appears.
        cloud.settings.answer = [](const auto& c) {
            c(boost::none, userWith("me@x.org"), nullptr);
        };
        cloud.reviewers.answer = [](const auto& c) { c(boost::none, nullptr, nullptr); };
        cloud.servers.answer = [](const auto& c) { c(boost::none, nullptr); };
        cloud.bundles.answer = [](const auto& c) { c(boost::none, nullptr); };
        cloud.protocols.answer = [](const auto& c) { c(boost::none, nullptr); };
    }

    // Needs signIns.answer to be unset, since the completion is taken from the pending list
    // straight after the call. The default address goes through the normal sign-in and any other
    // through the developer one. A failed assertion leaves only this helper, not the test that
    // called it.
    void signInWith(Validator& v, const QUrl& host = cloud::defaultCloudUrl()) {
        if (host == cloud::defaultCloudUrl()) {
            v.validate("me@x.org", "Secret1");
        } else {
            v.developerSignIn(host, "me@x.org", "Secret1");
        }
        cloud.signIns.take()(boost::none, "tok", userWith("me@x.org"), nullptr);
        // Once this wait is over, the first refresh step has already been requested: tests take
        // the reviewers completion immediately after this helper returns.
        ASSERT_TRUE(test::processUntil([&] { return !v.validating(); }));
    }

    // Works by exclusion: only the picture, sign-in and sign-out calls are dropped. A token,
    // region or account request would still be listed, so a test that makes one cannot compare
    // this list with the bare chain.
    QStringList refreshCalls() const {
        QStringList steps;
        for (const QString& call : cloud.calls) {
            if (call != "getUserImage" && call != "signIn" && call != "signOut") {
                steps << call;
            }
        }
        return steps;
    }

    // Declared before the queue, whose initializer takes its address. Members are destroyed in
    // reverse order, so the anchor also outlives the fixture's hold on the queue.
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    // The validator calls this very object, so answers and pending completions can be changed at
    // any time after make().
    test::ScriptedCloud cloud;
    // Read each time the question is asked, so a test can refuse one sign-out and accept the next
    // with the same validator.
    bool accept = true;
    QStringList questions;
    QStringList events;
    // A full refresh raises this by five, one for each step, failed steps included. The chain
    // after a sign-in raises it by four.
    int completed = 0;
};

TEST_F(ValidatorTest, PasswordAndEmailRules) {
    const auto validator = make(nullptr);
    const QString uppercaseText =
        "Password must contain at least 1 uppercase letter, digit, or special character";
    // The length rule comes first: "ABC1!" has capitals, a digit and a special character, but with
    // five characters it still gets the length message. An underscore does not count as special,
    // so "abc_de" is refused. The last entry is five letters plus one accented letter written as
    // two UTF-8 bytes; it counts as six characters and meets the second rule too.
    const std::vector<std::pair<QString, QString>> passwords{
        {"abcde", "Password must be at least 6 characters"},
        {"ABC1!", "Password must be at least 6 characters"},
        {"abcdef", uppercaseText},
        {"abc_de", uppercaseText},
        {"abcdeF", ""},
        {"abcde1", ""},
        {"abcde!", ""},
        {QString::fromUtf8("abcde\xc3\xa9"), ""},
    };
    for (const auto& [password, expected] : passwords) {
        EXPECT_EQ(validator->passwordError(password), expected) << password.toStdString();
    }
    // Only the presence of an @ and of text around it matters. A second @ is accepted, as "a@b@c"
    // shows.
    const std::vector<std::pair<QString, QString>> addresses{
        {"abc", "Email address does not contain @"},
        {"@b", "Email address has nothing before @"},
        {"a@", "Email address has nothing after @"},
        {"a@b", ""},
        {"a@b@c", ""},
    };
    for (const auto& [address, expected] : addresses) {
        EXPECT_EQ(validator->emailError(address), expected) << address.toStdString();
    }
}

TEST_F(ValidatorTest, WithAUserNothingRunsUntilRefreshAndTwoCallsRunOneChain) {
    const auto validator = make(userWith("me@x.org"));
    EXPECT_TRUE(cloud.calls.isEmpty());
    EXPECT_FALSE(validator->refreshingSettings());

    succeedRefresh();
    cloud.images.answer = [](const auto& c) { c(boost::none, 7, QByteArray("png")); };
    // The second call arrives while the first chain is still under way and must join it: each step
    // below is expected once, not twice.
    validator->refreshSettings();
    validator->refreshSettings();
    ASSERT_TRUE(
        test::processUntil([&] { return completed == 5 && !validator->refreshingSettings(); }));
    // Gives a second chain, had one been started, the chance to show up before the lists are
    // compared.
    test::drainEvents();

    EXPECT_EQ(refreshCalls(), (QStringList{"getUserSettings", "getReviewers", "getDicomServers",
                                           "getAnnotationBundles", "getProtocols"}));
    // The picture was asked for by the settings step, before the reviewers.
    EXPECT_EQ(events,
              (QStringList{"refreshing 1", "settingsRefresh", "image 7", "reviewersRefresh",
                           "pictureLinks", "dicomServersRefresh", "annotationBundlesRefresh",
                           "protocolsRefresh", "refreshing 0"}));
}

TEST_F(ValidatorTest, SignInRunsFourStepsWithoutTheSettingsStep) {
    const auto validator = make(nullptr);
    succeedRefresh();
    signInWith(*validator);
    // Four steps, not five: the sign-in answer already brought the user, so the settings step is
    // skipped and refreshingSettings never turns on.
    ASSERT_TRUE(test::processUntil([&] { return completed == 4; }));
    test::drainEvents();

    EXPECT_EQ(refreshCalls(), (QStringList{"getReviewers", "getDicomServers",
                                           "getAnnotationBundles", "getProtocols"}));
    EXPECT_FALSE(events.contains("settingsRefresh"));
    EXPECT_FALSE(events.contains("refreshing 1"));
    EXPECT_FALSE(validator->refreshingSettings());
    EXPECT_EQ(cloud.apiUrl, cloud::apiUrl(cloud::defaultCloudUrl()));
    EXPECT_EQ(cloud.password, "Secret1");
}

TEST_F(ValidatorTest, AnUnreachableCloudLogsEachStepAndReturnsToIdle) {
    const auto validator = make(userWith("me@x.org"));
    // Created after the validator and at trace level, because an unreachable cloud is expected to
    // leave trace lines rather than errors shown to the user.
    test::LogRecords traces(log::Level::trace);
    cloud.failRefresh(Error{ErrorType::hostNotReachable, "down"});
    validator->refreshSettings();
    ASSERT_TRUE(
        test::processUntil([&] { return completed == 5 && !validator->refreshingSettings(); }));

    std::vector<std::string> reach;
    for (const std::string& line : traces.texts()) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that leaves other trace lines out.
        if (line.rfind("Could not reach cloud when ", 0) == 0) {
            reach.push_back(line);
        }
    }
    EXPECT_EQ(
        reach,
        (std::vector<std::string>{
            "Could not reach cloud when refreshing settings: Host not reachable: down",
            "Could not reach cloud when refreshing reviewers: Host not reachable: down",
            "Could not reach cloud when refreshing DICOM servers: Host not reachable: down",
            "Could not reach cloud when refreshing annotation bundles: Host not reachable: down",
            "Could not reach cloud when refreshing protocols: Host not reachable: down"}));
    // A failed step still hands over to the next one, as the five log lines show, but emits no
    // refresh signal of its own. The result message stays empty too, because the user did not ask
    // for anything that needs an answer on screen.
    EXPECT_EQ(events, (QStringList{"refreshing 1", "refreshing 0"}));
    EXPECT_EQ(validator->resultMessage(), "");
}

TEST_F(ValidatorTest, AnInvalidTokenIsRaisedOnceAndClearedByTheNextSuccess) {
    const auto validator = make(userWith("me@x.org"));
    test::LogRecords errors(log::Level::error);
    succeedRefresh();
    // The order of these assignments matters: failRefresh replaces all five answers, and the line
    // after it then sets the bundles step alone back to success.
    cloud.failRefresh(Error{ErrorType::invalidToken, "expired"});
    cloud.bundles.answer = [](const auto& c) { c(boost::none, nullptr); };
    validator->refreshSettings();
    ASSERT_TRUE(test::processUntil([&] { return completed == 5; }));

    // Traced through the chain: settings fails and raises the flag, reviewers and servers fail
    // without repeating the signal, bundles succeeds and clears it, and protocols fails and raises
    // it again. Hence 1, 0, 1 from five steps, with the flag left on.
    EXPECT_EQ(events.filter("invalidToken"),
              (QStringList{"invalidToken 1", "invalidToken 0", "invalidToken 1"}));
    EXPECT_TRUE(validator->invalidToken());
    ASSERT_FALSE(errors.texts().empty());
    EXPECT_EQ(errors.texts().front(), "Error when refreshing settings: Invalid token: expired");
}

TEST_F(ValidatorTest, SignInErrorsShowTheirMessageAndLeaveTheTokenFlag) {
    const QString wrong = "The username or password is incorrect";
    const QString unreachable =
        "Cannot connect to the Quorvel Cloud. Check your internet connection.";
    const QString internal = "An internal error occurred. Check your internet connection.";
    // Keyed by the raw number and cast below, so the table also pins which enum value leads to
    // which text. Numbers without a text of their own, 42 among them, fall back to the internal
    // error.
    const std::vector<std::pair<int, QString>> table{
        {0, internal},    {1, wrong},    {2, internal}, {3, wrong},    {4, unreachable},
        {5, unreachable}, {6, internal}, {7, internal}, {42, internal}};
    const auto validator = make(nullptr);
    // One validator serves all rounds, so every failed sign-in must also leave it ready to start
    // the next.
    for (const auto& [type, message] : table) {
        validator->validate("me@x.org", "Secret1");
        EXPECT_TRUE(validator->validating());
        cloud.signIns.take()(Error{static_cast<ErrorType>(type), "no"}, QByteArray(), nullptr,
                             nullptr);
        ASSERT_TRUE(test::processUntil([&] { return !validator->validating(); }));
        EXPECT_EQ(validator->resultMessage(), message) << type;
    }
    // filter() keeps the entries that contain the text, so a size of zero means the signal was
    // never emitted in any round.
    EXPECT_FALSE(events.filter("invalidToken").size());
    EXPECT_FALSE(events.filter("validationSuccess").size());
}

TEST_F(ValidatorTest, SignInMovesMainUrlBeforeAnnouncingSuccess) {
    const QUrl developer("https://dev.example.org/");
    const auto validator = make(nullptr, developer);
    // Makes the first refresh step fail at once. The steps after it have no answer, so the chain
    // stops at the next pending request and cannot disturb the check.
    cloud.reviewers.answer = [](const auto& c) {
        c(Error{ErrorType::notFound, ""}, nullptr, nullptr);
    };
    validator->validate("me@x.org", "Secret1");
    cloud.signIns.take()(boost::none, "tok", userWith("me@x.org"), nullptr);
    ASSERT_TRUE(test::processUntil([&] { return !validator->validating(); }));

    const QString home = cloud::defaultCloudUrl().toString();
    // The new address is announced before the success signal, so a listener that reads mainUrl()
    // on success already sees the default cloud and not the developer host the validator was built
    // with.
    const QStringList expected{"validating 1", "validating 0", "mainUrl " + home,
                               "validationSuccess " + home + " tok"};
    // Only the first four events are compared; whatever the refresh chain adds afterwards is of no
    // concern here.
    EXPECT_EQ(events.mid(0, 4), expected);
    EXPECT_EQ(validator->mainUrl(), cloud::defaultCloudUrl());
}

TEST_F(ValidatorTest, DeveloperSignInNeedsAnHttpsHostWithoutUserInfo) {
    const auto validator = make(nullptr);
    // Each address breaks the rule in its own way: plain http, a user name and password in the
    // address, a foreign scheme, and https with an empty host.
    for (const char* host : {"http://dev.example.org/", "https://me:pw@dev.example.org/",
                             "ftp://dev.example.org/", "https:///path"}) {
        // Without this, the message of the previous round would still be there and a host that set
        // none would pass unnoticed.
        validator->clearResultMessage();
        validator->developerSignIn(QUrl(host), "me@x.org", "Secret1");
        EXPECT_EQ(validator->resultMessage(), "The cloud address must start with https://") << host;
    }
    EXPECT_FALSE(validator->validating());
    EXPECT_TRUE(cloud.calls.isEmpty());

    // The accepted host shows the other side of the rule: the API path is added to it, the request
    // goes out within the call, and the message from the last refused host is gone.
    validator->developerSignIn(QUrl("https://dev.example.org/"), "me@x.org", "Secret1");
    EXPECT_EQ(cloud.apiUrl, QUrl("https://dev.example.org/api/v2/"));
    EXPECT_EQ(validator->resultMessage(), "");
}

TEST_F(ValidatorTest, TheLoggedEndpointCarriesNoUserInfo) {
    // Must exist before make(), because the endpoint is logged while the validator is being set
    // up.
    test::LogRecords info(log::Level::info);
    const auto validator = make(nullptr, QUrl("https://me:pw@cloud.example.org/"));
    const std::vector<std::string> logged = info.texts();
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "Using https://cloud.example.org/ as the validation endpoint."),
              logged.end());
    // The exact line above proves that the cleaned address is logged; this loop makes sure no
    // other line carries the password part.
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("pw@"), std::string::npos) << line;
    }
}

TEST_F(ValidatorTest, CreateAccountGoesToTheDefaultEndpointAndSetsItsTextFirst) {
    const auto validator = make(nullptr);
    succeedRefresh();
    // Signing in at a developer host first moves the main address away from the default. Only then
    // does the check on apiUrl below prove that account creation ignores the current host.
    signInWith(*validator, QUrl("https://dev.example.org/"));
    QString messageAtSignal;
    // Reads the message at the moment of the signal. Checking it after the wait could not tell
    // whether the text was set before or after the announcement.
    QObject::connect(validator.get(), &Validator::accountCreated,
                     [&] { messageAtSignal = validator->resultMessage(); });

    validator->createAccount("new@x.org", "Secret1", true);
    EXPECT_TRUE(validator->creatingAccount());
    EXPECT_EQ(cloud.apiUrl, cloud::apiUrl(cloud::defaultCloudUrl()));
    EXPECT_TRUE(cloud.newsLetter);
    cloud.accounts.take()(boost::none);
    ASSERT_TRUE(test::processUntil([&] { return events.contains("accountCreated"); }));
    EXPECT_EQ(messageAtSignal, "Please check your email to confirm your account before logging in");
    EXPECT_FALSE(validator->creatingAccount());

    validator->createAccount("new@x.org", "Secret1", false);
    EXPECT_FALSE(cloud.newsLetter);
    cloud.accounts.take()(Error{ErrorType::hostNotReachable, ""});
    ASSERT_TRUE(test::processUntil([&] { return !validator->creatingAccount(); }));
    EXPECT_EQ(validator->resultMessage(),
              "Cannot connect to the Quorvel Cloud. Check your internet connection.");
    // The count is still one from the first, successful attempt, so the failed attempt emitted
    // nothing.
    EXPECT_EQ(events.filter("accountCreated").size(), 1);
}

TEST_F(ValidatorTest, SignOutAsksFirstAndAlwaysEndsSignedOut) {
    const auto validator = make(nullptr);
    succeedRefresh();
    signInWith(*validator, QUrl("https://dev.example.org/"));
    ASSERT_TRUE(test::processUntil([&] { return completed == 4; }));
    // The sign-in and its four steps are over by now, so from here on the list holds only what the
    // sign-outs cause.
    events.clear();

    accept = false;
    validator->signOut();
    // A refused question must leave no trace: no event and no cloud call.
    EXPECT_EQ(questions, (QStringList{"Are you sure you want to sign out?", ""}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(cloud.calls.contains("signOut"));

    accept = true;
    validator->signOut();
    // Checked while the cloud's answer is still pending: the address goes back to the default
    // without waiting for it.
    EXPECT_EQ(validator->mainUrl(), cloud::defaultCloudUrl());
    // Even an error from the cloud ends in the signed-out state, so the user cannot get stuck in a
    // session they chose to leave.
    cloud.signOuts.take()(Error{ErrorType::serverError, "boom"});
    ASSERT_TRUE(test::processUntil([&] { return events.contains("signedOut"); }));
    test::drainEvents();
    // Leaving idle for the signed-out state counts as a refresh until the next chain ends.
    EXPECT_TRUE(validator->refreshingSettings());

    // Nobody is signed in now: the website opens without asking for a token.
    UrlRecorder browser;
    validator->openCloudWebsite();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], cloud::defaultCloudUrl());
    EXPECT_FALSE(cloud.calls.contains("getSingleUseToken"));
}

TEST_F(ValidatorTest, AnswersFromBeforeASignOutAreDropped) {
    const auto validator = make(userWith("me@x.org"));
    // Sign-outs are answered at once, so the only answers held back are the ones this test is
    // about.
    cloud.signOuts.answer = [](const auto& c) { c(boost::none); };
    validator->refreshSettings();
    ASSERT_TRUE(test::processUntil([&] { return !cloud.settings.pending.empty(); }));
    validator->openCloudWebsite();
    // Both requests belong to the first session. Their completions are kept in locals and run only
    // after two sign-outs, together with that of a sign-in which the second sign-out overtook.
    auto settings = cloud.settings.take();
    auto token = cloud.tokens.take();

    validator->signOut();
    validator->validate("me@x.org", "Secret1");
    auto signIn = cloud.signIns.take();
    validator->signOut();
    ASSERT_TRUE(test::processUntil([&] { return events.filter("signedOut").size() == 2; }));
    events.clear();

    UrlRecorder browser;
    settings(boost::none, userWith("me@x.org"), nullptr);
    token(boost::none, "once");
    signIn(boost::none, "tok", userWith("me@x.org"), nullptr);
    // The late settings answer still counts as one finished step, which gives the test something
    // to wait for before it checks that nothing else happened. The token and sign-in answers do
    // not add to the count.
    ASSERT_TRUE(test::processUntil([&] { return completed == 1; }));
    test::drainEvents();
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_TRUE(browser.opened.empty());
    // A dropped answer must not start new work either: neither the old settings nor the old
    // sign-in may ask for a picture.
    EXPECT_FALSE(cloud.calls.contains("getUserImage"));
}

TEST_F(ValidatorTest, AnOldStepDoesNotAdvanceTheChainOfANewSignIn) {
    const auto validator = make(nullptr);
    cloud.signOuts.answer = [](const auto& c) { c(boost::none); };
    signInWith(*validator);
    // Taken out of the list but not run, so the old session's first step is still unanswered when
    // the next session begins.
    auto oldReviewers = cloud.reviewers.take();
    validator->signOut();
    ASSERT_TRUE(test::processUntil([&] { return events.contains("signedOut"); }));

    signInWith(*validator);
    // Exactly one entry: the old request was taken above, so this one belongs to the new sign-in.
    ASSERT_EQ(cloud.reviewers.pending.size(), 1u);
    oldReviewers(boost::none, nullptr, nullptr);
    test::drainEvents();
    // One reviewers request for each sign-in. Had the old answer moved the new chain on,
    // getDicomServers would follow them.
    EXPECT_EQ(refreshCalls(), (QStringList{"getReviewers", "getReviewers"}));
    EXPECT_EQ(completed, 0);

    // The new chain goes on with its own answer.
    cloud.reviewers.take()(boost::none, nullptr, nullptr);
    ASSERT_TRUE(test::processUntil([&] { return completed == 1; }));
    EXPECT_EQ(refreshCalls().last(), "getDicomServers");
    EXPECT_EQ(events.filter("reviewersRefresh").size(), 1);
}

TEST_F(ValidatorTest, ASignInOverASignedInUserFetchesThatUsersLists) {
    const auto validator = make(nullptr);
    signInWith(*validator);
    // Lets the first user's chain advance one step, so that it is the servers request that is
    // still open when the next user signs in.
    cloud.reviewers.take()(boost::none, nullptr, nullptr);
    ASSERT_TRUE(test::processUntil([&] { return !cloud.servers.pending.empty(); }));
    auto oldServers = cloud.servers.take();

    // Another user signs in without a sign-out, while the last user's chain is on its way.
    validator->validate("bo@x.org", "Secret1");
    // Id 8 sets this user apart from the first one, who has the default id 7.
    cloud.signIns.take()(boost::none, "tok2", userWith("bo@x.org", 8), nullptr);
    ASSERT_TRUE(test::processUntil([&] { return !cloud.reviewers.pending.empty(); }));
    EXPECT_FALSE(validator->validating());
    oldServers(boost::none, nullptr);
    test::drainEvents();
    EXPECT_EQ(events.filter("dicomServersRefresh").size(), 0)
        << "the last user's servers must not reach the next user";
    // Still the one step finished before the switch: the late servers answer is not counted.
    EXPECT_EQ(completed, 1);

    events.clear();
    // These answers affect only requests made from now on. The new reviewers request is already
    // pending, so it has to be taken by hand on the next line.
    succeedRefresh();
    cloud.reviewers.take()(boost::none, nullptr, nullptr);
    // One step from the first user's chain plus four from the second makes five.
    ASSERT_TRUE(test::processUntil([&] { return completed == 5; }));
    test::drainEvents();
    EXPECT_EQ(refreshCalls(),
              (QStringList{"getReviewers", "getDicomServers", "getReviewers", "getDicomServers",
                           "getAnnotationBundles", "getProtocols"}));
    EXPECT_EQ(events, (QStringList{"reviewersRefresh", "pictureLinks", "dicomServersRefresh",
                                   "annotationBundlesRefresh", "protocolsRefresh"}));
}

TEST_F(ValidatorTest, ASignInAskedWhileAnotherIsUnderWayReplacesIt) {
    struct Case {
        const char* name;
        bool firstAnsweredLast;
        bool firstSucceeds;
    };
    // The two flags cover every combination of answer order and outcome for the first sign-in. In
    // all of them the second one must win.
    const std::vector<Case> cases{{"the first answered last", true, true},
                                  {"the first refused last", true, false},
                                  {"the first answered first", false, true},
                                  {"the first refused first", false, false}};
    const QString home = cloud::defaultCloudUrl().toString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto validator = make(nullptr);
        // The fixture is shared by all cases, so the records of the previous round are reset here.
        // The validator itself is new in each round.
        events.clear();
        cloud.calls.clear();
        completed = 0;
        succeedRefresh();
        cloud.images.answer = [](const auto& done) { done(boost::none, 8, QByteArray("png")); };

        validator->validate("ann@x.org", "Secret1");
        validator->validate("bo@x.org", "Secret1");
        ASSERT_EQ(cloud.signIns.pending.size(), 2u);
        auto first = cloud.signIns.take();
        auto second = cloud.signIns.take();
        // Events are drained inside both helpers, so one answer has been dealt with completely
        // before the other arrives.
        const auto answerFirst = [&] {
            if (c.firstSucceeds) {
                first(boost::none, "tok-ann", userWith("ann@x.org", 7), nullptr);
            } else {
                first(Error{ErrorType::accessDenied, "no"}, QByteArray(), nullptr, nullptr);
            }
            test::drainEvents();
        };
        const auto answerSecond = [&] {
            second(boost::none, "tok-bo", userWith("bo@x.org", 8), nullptr);
            test::drainEvents();
        };
        if (c.firstAnsweredLast) {
            answerSecond();
            EXPECT_FALSE(validator->validating());
            answerFirst();
        } else {
            answerFirst();
            // The first answer, good or bad, must neither end the wait for the second nor start a
            // refresh chain.
            EXPECT_TRUE(validator->validating()) << "the sign-in under way ended with the first";
            EXPECT_EQ(refreshCalls(), QStringList());
            answerSecond();
        }
        ASSERT_TRUE(
            test::processUntil([&] { return completed >= 4 && !validator->refreshingSettings(); }));
        test::drainEvents();

        EXPECT_FALSE(validator->validating());
        // Two sign-ins were asked for, yet the flag rises and falls only once, because the second
        // request takes over the first one's wait.
        EXPECT_EQ(events.filter("validating"), (QStringList{"validating 1", "validating 0"}));
        EXPECT_EQ(events.filter("validationSuccess"),
                  QStringList{"validationSuccess " + home + " tok-bo"});
        EXPECT_EQ(validator->resultMessage(), "");
        // Only the sign-in that counts asks for a picture; a second request here would mean the
        // replaced one was acted on as well.
        EXPECT_EQ(cloud.calls.filter("getUserImage").size(), 1);
        EXPECT_EQ(refreshCalls(), (QStringList{"getReviewers", "getDicomServers",
                                               "getAnnotationBundles", "getProtocols"}));
    }
}

TEST_F(ValidatorTest, TheWebsiteLinkCarriesTheTokenAndAddressWhole) {
    struct Case {
        QUrl mainUrl;
        QString email;
        QString token;
        QString expected; ///< empty: only the decoded values are checked
    };
    // The second case shows that a query and fragment already in the address are replaced, not
    // extended. The third puts characters with a meaning of their own in a query (& + # =) into
    // both values, which must come back unchanged after decoding.
    const std::vector<Case> cases{
        {QUrl("https://cloud.example.org/app/"), "me@x.org", "T0k",
         "https://cloud.example.org/app/?token=T0k&username=me@x.org"},
        {QUrl("https://cloud.example.org/app/?old=1#top"), "me@x.org", "T0k",
         "https://cloud.example.org/app/?token=T0k&username=me@x.org"},
        {QUrl("https://cloud.example.org/"), "a+b&c#d@x.org", "t=1&u+2#", ""},
    };
    UrlRecorder browser;
    for (const Case& c : cases) {
        const auto validator = make(userWith(c.email, 31), c.mainUrl);
        validator->openCloudWebsite();
        EXPECT_EQ(cloud.tokenUserId, 31);
        cloud.tokens.take()(boost::none, c.token);
        ASSERT_TRUE(test::processUntil([&] { return !browser.opened.empty(); }));
        const QUrl opened = browser.opened.back();
        // The recorder is shared by all cases; if it were not emptied, the next wait would end at
        // once on the old address.
        browser.opened.clear();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(opened.toString(), c.expected);
        }
        const QUrlQuery query(opened);
        EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), c.token);
        EXPECT_EQ(query.queryItemValue("username", QUrl::FullyDecoded), c.email);
        // An ampersand left unescaped would split a value and give more than two items, and an
        // unescaped # would cut the query short and start a fragment, which the next check rules
        // out.
        EXPECT_EQ(query.queryItems().size(), 2);
        EXPECT_FALSE(opened.hasFragment());
        EXPECT_EQ(opened.host(), c.mainUrl.host());
        EXPECT_EQ(opened.path(), c.mainUrl.path());
    }

    // A failed token request opens the address itself.
    const auto validator = make(userWith("me@x.org"), QUrl("https://cloud.example.org/x?q=1"));
    // In the fallback the address keeps its own query, unlike in the cases above, and gets no
    // token or user name.
    validator->openCloudWebsite();
    cloud.tokens.take()(Error{ErrorType::serverError, ""}, QString());
    ASSERT_TRUE(test::processUntil([&] { return !browser.opened.empty(); }));
    EXPECT_EQ(browser.opened.back(), QUrl("https://cloud.example.org/x?q=1"));
}

TEST_F(ValidatorTest, UploadRegionsRaiseAndClearTheTokenFlag) {
    const auto validator = make(userWith("me@x.org"));
    validator->onCheckUploadRegions();
    cloud.regions.take()(Error{ErrorType::invalidToken, "expired"}, nullptr);
    ASSERT_TRUE(test::processUntil([&] { return validator->invalidToken(); }));

    validator->onCheckUploadRegions();
    auto regions = std::make_shared<cloud::DataUploadRegion>();
    // Two entries, which the recorder reports as "regions 2".
    regions->regions = {{"eu", "https://eu.example.org"}, {"us", "https://us.example.org"}};
    cloud.regions.take()(boost::none, regions);
    ASSERT_TRUE(test::processUntil([&] { return events.contains("regions 2"); }));
    EXPECT_FALSE(validator->invalidToken());
    // The flag is cleared before the regions are announced, so a listener to the regions no longer
    // sees an invalid token.
    EXPECT_EQ(events, (QStringList{"invalidToken 1", "invalidToken 0", "regions 2"}));
}

TEST_F(ValidatorTest, PagesOpenAtTheDefaultCloud) {
    UrlRecorder browser;
    // Built with another host on purpose: the password page must still open at the default cloud
    // and not at the current main address.
    const auto validator = make(nullptr, QUrl("https://dev.example.org/"));
    validator->openForgotPassword();
    validator->openHelp();
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened[0], cloud::defaultCloudUrl().resolved(QUrl("reset/password_reset/")));
    // Only the path is compared for the help page, so this check says nothing about its host.
    EXPECT_EQ(browser.opened[1].path(), "/contact-us/");
}

TEST_F(ValidatorTest, AnswersAfterDestructionChangeNothing) {
    // Not const, unlike in the other tests, because it is destroyed halfway through.
    auto validator = make(userWith("me@x.org"));
    validator->refreshSettings();
    ASSERT_TRUE(test::processUntil([&] { return !cloud.settings.pending.empty(); }));
    validator->onCheckUploadRegions();
    // The cloud still holds two completions that were made for this validator. Running them now
    // must neither touch the destroyed object nor emit a signal.
    validator.reset();
    cloud.settings.take()(boost::none, userWith("me@x.org"), nullptr);
    cloud.regions.take()(boost::none, std::make_shared<cloud::DataUploadRegion>());
    test::drainEvents();
    // Just the event from before the destruction. There is no "refreshing 0", as the chain was
    // never finished.
    EXPECT_EQ(events, (QStringList{"refreshing 1"}));
}

} // namespace
} // namespace qov

#include "ValidatorTest.moc"
