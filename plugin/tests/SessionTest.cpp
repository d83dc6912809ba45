/*
 * Drives a session over a fake driver that can answer at once, hold a reply, fail or throw, and
 * checks what the host's callbacks receive and which requests the driver logged. The test thread
 * is the owner's thread, so queued results arrive only while a test processes events, as
 * waitForResults does. A full connect runs connect, getMulticastInfo, checkSoftwareVersion if the
 * firmware resource is registered, getProbeInfo and getImageInfo, in that order. The request log
 * grows over a whole test, whereas the recorded calls are cleared between cases.
 */
#include "Session.h"
#include "Identity.h"
#include "core/comm/Error.h"
#include "core/wire/Events.h"

#include <QResource>

#include "core/testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

// The test resource tree holds ":/firmware/boot32.md5".
inline void addFirmware() {
    // Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside
    // qov; hence these helpers stand before it.
    Q_INIT_RESOURCE(firmware);
}
inline void removeFirmware() {
    Q_CLEANUP_RESOURCE(firmware);
}

namespace qov {
namespace {

using driver::Error;
using driver::ErrorType;
using test::FakeDriver;
using Strings = std::vector<std::string>;

// The answer to connect whenever the session has no identity, be it before the first initialise or
// after a failed one.
const QString notInitialised = "Listener has not been initialized with a temporary directory";

class SessionTest : public ::testing::Test, public test::SessionFixture {
protected:
    explicit SessionTest(std::chrono::milliseconds connectTimeout = std::chrono::seconds(30))
        : SessionFixture(connectTimeout) {}

    // Without the resource a connect skips the software check, so the request lists the tests
    // expect depend on starting without it. Tests that want the check call addFirmware themselves.
    void SetUp() override { removeFirmware(); }
    void TearDown() override { removeFirmware(); }

    const test::Calls& calls() const { return receiver->calls; }

    /// Initialises with a copy of the shared identity.
    void initialise() {
        receiver->calls = {};
        // With the key and certificate already in place, initialize can reuse them instead of
        // spending seconds on a new key.
        test::copyIdentity(root.filePath("id"));
        session->initialize(root.filePath("id"), receiver.get(), &test::Receiver::result);
        ASSERT_TRUE(waitForResults(1));
        ASSERT_TRUE(calls().results[0].ok) << calls().results[0].error.toStdString();
        // Drops the initialise result, so that the next waitForResults(1) waits for the test's own
        // first result.
        receiver->calls = {};
    }

    void connect(int port = 4000) {
        session->connect("127.0.0.1", port, receiver.get(), &test::Receiver::connected);
    }

    // Counts over the whole life of the driver; to see whether a step adds a request, compare the
    // counts before and after it.
    std::size_t count(const std::string& request) const {
        const Strings requests = driver->requests();
        return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), request));
    }

    QTemporaryDir root;
};

TEST_F(SessionTest, ConnectBeforeInitialiseOrWithABadPortAnswersAtOnce) {
    connect();
    ASSERT_EQ(calls().results.size(), 1u);
    EXPECT_FALSE(calls().results[0].ok);
    EXPECT_EQ(calls().results[0].error, notInitialised);
    initialise();
    // The nearest values outside the valid range 1 to 65535, and a negative one.
    for (const int port : {0, -1, 65536}) {
        receiver->calls = {};
        connect(port);
        ASSERT_EQ(calls().results.size(), 1u);
        EXPECT_EQ(calls().results[0].port, 0);
        EXPECT_EQ(calls().results[0].error, QString("Invalid port: %1").arg(port));
    }
    // The only request is the one initialise made, so the refused connects never reached the
    // driver.
    EXPECT_EQ(driver->requests(), Strings{"setPrivateKey"});
}

TEST_F(SessionTest, InitialiseHandsTheIdentityToTheDriver) {
    initialise();
    ASSERT_TRUE(session->identity());
    EXPECT_EQ(session->identity()->publicKey(), test::sharedIdentity().identity->publicKey());
    EXPECT_EQ(driver->requests(), Strings{"setPrivateKey"});
    EXPECT_FALSE(calls().onOtherThread);

    // A rejected key, then a directory that cannot be made: both leave no identity.
    driver->setError("setPrivateKey", Error(ErrorType::failed, "bad key"));
    // The files are the ones that worked before; only the driver's refusal makes this fail, and it
    // also takes away the identity held until now.
    session->initialize(root.filePath("id"), receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(calls().results[0].ok);
    EXPECT_TRUE(calls().results[0].error.contains("bad key"));
    EXPECT_FALSE(session->identity());

    // A plain file stands where the parent directory would have to be, so "file/id" cannot be
    // created.
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    session->initialize(root.filePath("file/id"), receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_FALSE(calls().results[1].ok);
    EXPECT_FALSE(calls().results[1].error.isEmpty());
    receiver->calls = {};
    // The earlier success no longer counts: the session refuses to connect just as it did before
    // any initialise.
    connect();
    ASSERT_EQ(calls().results.size(), 1u);
    EXPECT_EQ(calls().results[0].error, notInitialised);
}

TEST_F(SessionTest, ConnectAnswersTheStreamPortAfterProbeAndImageRequests) {
    initialise();
    driver->streamPort = 5123;
    // 65535 is the highest port accepted. The answer below is 5123, the stream port the driver
    // reports, not the port connected to.
    connect(0x10000 - 1);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(calls().results[0].ok);
    EXPECT_EQ(calls().results[0].port, 5123);
    EXPECT_EQ(calls().results[0].error, "");
    EXPECT_EQ(driver->connectedHost, "127.0.0.1");
    EXPECT_EQ(driver->requests(), (Strings{"setPrivateKey", "connect", "getMulticastInfo",
                                           "getProbeInfo", "getImageInfo"}));
    EXPECT_FALSE(calls().onOtherThread);
}

TEST_F(SessionTest, AFailedStepDisconnectsBeforeReporting) {
    initialise();
    // Holding the reply opens a gap between the failure and the end of the disconnect, in which an
    // early report would show.
    driver->setReply("disconnect", FakeDriver::Reply::hold);
    // The stream address is asked inside the facade's connect, once the link is up.
    const std::pair<std::string, Error> failures[] = {
        {"getMulticastInfo", Error(ErrorType::exception, "bad port")},
        {"getImageInfo", Error(ErrorType::timeout, "no answer")},
    };
    for (const auto& [step, error] : failures) {
        SCOPED_TRACE(step);
        receiver->calls = {};
        driver->setError(step, error);
        connect();
        ASSERT_TRUE(test::processUntil([&] { return driver->held("disconnect") == 1; }));
        // Runs whatever is already queued, so the empty result list means that nothing was
        // reported, not that it was still on its way.
        test::drainEvents();
        EXPECT_TRUE(calls().results.empty()); // not before the disconnect completes
        driver->answer("disconnect");
        ASSERT_TRUE(waitForResults(1));
        EXPECT_FALSE(calls().results[0].ok);
        EXPECT_EQ(calls().results[0].port, 0);
        EXPECT_EQ(calls().results[0].error.toStdString(), driver::toString(error));
        // Clears the error so that the next round gets past this step and fails at its own.
        driver->setError(step, boost::none);
    }
}

// Connects and disconnects are numbered, and a failed attempt may end the connection only while
// its number is the newest. Here the first attempt fails after a second request was answered: it
// must still report its failure, but leave the driver alone.
TEST_F(SessionTest, AnOlderAttemptsLateFailureLeavesWhatTheHostAskedSinceAlone) {
    initialise();
    struct Since {
        const char* what;
        std::function<void()> ask;
    };
    const Since cases[] = {
        {"a newer connect", [this] { connect(); }},
        {"a disconnect", [this] { session->disconnect(receiver.get(), &test::Receiver::result); }},
    };
    const QString failure =
        QString::fromStdString(driver::toString(Error(ErrorType::failed, "no probe")));
    for (const Since& since : cases) {
        SCOPED_TRACE(since.what);
        receiver->calls = {};
        // The first attempt is still asking the scanner when the host asks again.
        driver->setError("getProbeInfo", Error(ErrorType::failed, "no probe"));
        driver->setReply("getProbeInfo", FakeDriver::Reply::hold);
        connect();
        ASSERT_TRUE(test::processUntil([&] { return driver->held("getProbeInfo") == 1; }));
        // The held request still answers with the error set when it was made; clearing it here
        // lets a newer connect succeed.
        driver->setError("getProbeInfo", boost::none);
        driver->setReply("getProbeInfo", FakeDriver::Reply::now);
        since.ask();
        ASSERT_TRUE(waitForResults(1));
        EXPECT_TRUE(calls().results[0].ok) << calls().results[0].error.toStdString();
        // Taken once the second request is answered, so a disconnect belonging to that request is
        // already included and a further one could only come from the old attempt.
        const std::size_t disconnects = count("disconnect");

        EXPECT_TRUE(driver->answer("getProbeInfo"));
        ASSERT_TRUE(waitForResults(2));
        test::drainEvents();
        ASSERT_EQ(calls().results.size(), 2u);
        EXPECT_FALSE(calls().results[1].ok);
        EXPECT_EQ(calls().results[1].port, 0);
        EXPECT_EQ(calls().results[1].error, failure);
        EXPECT_EQ(count("disconnect"), disconnects) << "the late failure ended a newer session";
    }
}

class SessionWithShortConnect : public SessionTest {
protected:
    // Short enough for a test to sit through the time-out, which is 30 seconds by default.
    SessionWithShortConnect() : SessionTest(std::chrono::seconds(1)) {}
};

TEST_F(SessionWithShortConnect, AConnectTimedOutFirstByTheFacadeIsLetGoAndAnsweredOnce) {
    initialise();
    driver->setReply("getMulticastInfo", FakeDriver::Reply::hold);
    connect();
    // The host's thread is busy while both time-outs pass: the facade's comes first and
    // lets the session go on its own thread.
    ASSERT_TRUE(test::waitUntil([&] { return count("disconnect") >= 1; }));
    // Events run here for the first time since connect, so this answer was queued while the thread
    // was busy.
    ASSERT_TRUE(waitForResults(1));
    // Past the plugin's own time-out too.
    ASSERT_TRUE(test::passTimersOf(1000));
    // Still one result: the attempt was already answered when the second time-out came due.
    ASSERT_EQ(calls().results.size(), 1u);
    EXPECT_FALSE(calls().results[0].ok);
    EXPECT_EQ(calls().results[0].port, 0);
    EXPECT_EQ(calls().results[0].error, "Operation timed out (Timed out after 1 seconds)");
    EXPECT_EQ(driver->requests().back(), "disconnect");
}

// A throw must turn into a failed result, whether it happens inside the host's call or later in
// the event loop. The resource is added because checkSoftwareVersion would otherwise not be
// requested and could not throw.
TEST_F(SessionTest, AStepThatThrowsFailsTheConnectInsteadOfReachingTheHost) {
    initialise();
    addFirmware();
    // The host's call itself, then the steps that run as deliveries on its thread.
    for (const std::string step :
         {"connect", "checkSoftwareVersion", "getProbeInfo", "getImageInfo"}) {
        SCOPED_TRACE(step);
        receiver->calls = {};
        driver->setReply(step, FakeDriver::Reply::raise);
        EXPECT_NO_THROW(connect());
        ASSERT_TRUE(waitForResults(1));
        EXPECT_FALSE(calls().results[0].ok);
        EXPECT_EQ(calls().results[0].port, 0);
        EXPECT_EQ(calls().results[0].error.toStdString(), step + " failed");
        // Even when the connect request itself threw, the attempt is closed with a disconnect.
        EXPECT_EQ(driver->requests().back(), "disconnect");
        driver->setReply(step, FakeDriver::Reply::now);
    }

    // A disconnect that throws is likewise reported through its result.
    receiver->calls = {};
    driver->setReply("disconnect", FakeDriver::Reply::raise);
    EXPECT_NO_THROW(session->disconnect(receiver.get(), &test::Receiver::result));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(calls().results[0].ok);
    EXPECT_EQ(calls().results[0].error, "disconnect failed");
}

TEST_F(SessionTest, TheSoftwareIsCheckedOnlyWithBootChecksums) {
    initialise();
    addFirmware();
    driver->softwareCheck = comm::SwCheckResp::different;
    connect();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(calls().results[0].error, "Scanner software version does not match");
    EXPECT_EQ(calls().results[0].port, 0);
    // A mismatch ends the sequence before the probe is asked for, and the link already made is
    // closed.
    EXPECT_EQ(driver->requests(), (Strings{"setPrivateKey", "connect", "getMulticastInfo",
                                           "checkSoftwareVersion", "disconnect"}));
    // The digest travels as its 32 text characters, not as 16 decoded bytes.
    EXPECT_EQ(std::string(driver->firstDigest.begin(), driver->firstDigest.end()),
              "0123456789abcdef0123456789abcdef");

    receiver->calls = {};
    driver->softwareCheck = comm::SwCheckResp::matches;
    connect();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(calls().results[0].ok);
    const Strings requests = driver->requests();
    // The log still holds the rejected attempt, so only the last three requests are compared.
    EXPECT_EQ(Strings(requests.end() - 3, requests.end()),
              (Strings{"checkSoftwareVersion", "getProbeInfo", "getImageInfo"}));
}

// Disconnecting needs neither an identity nor a connection; the driver's answer alone decides the
// result. The error is set between the two calls and so affects just the second.
TEST_F(SessionTest, DisconnectReportsTheDriversAnswer) {
    session->disconnect(receiver.get(), &test::Receiver::result);
    driver->setError("disconnect", Error(ErrorType::portClosed, "idle"));
    session->disconnect(receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_TRUE(calls().results[0].ok);
    EXPECT_FALSE(calls().results[1].ok);
    EXPECT_TRUE(calls().results[1].error.contains("idle"));
}

TEST_F(SessionTest, DriverEventsReachTheirCallbacksOnTheOwnersThread) {
    auto other = std::make_unique<test::Receiver>();
    session->setFreezeCallback(receiver.get(), &test::Receiver::freeze);
    session->setConnectionLostCallback(other.get(), &test::Receiver::lost);
    // The signals are raised on another thread, which has ended before this one processes events,
    // so the callbacks can only run as queued deliveries. The loss is raised last: once it
    // arrives, the freezes before it are expected to be there too.
    std::thread([&] {
        driver->freezeSignal()(FreezeInfo{driver::FreezeType(0), true});
        driver->freezeSignal()(FreezeInfo{driver::FreezeType(1), false});
        driver->connectionLostSignal()();
    }).join();
    ASSERT_TRUE(test::processUntil([&] { return other->calls.lost == 1; }));
    // The flag follows the freeze type, not the second field: type 0 with true gives false, type 1
    // with false gives true.
    EXPECT_EQ(calls().freezes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(calls().onOtherThread || other->calls.onOtherThread);

    // A destroyed receiver is skipped; a null one disables the callback.
    other.reset();
    session->setFreezeCallback(nullptr, &test::Receiver::freeze);
    driver->connectionLostSignal()();
    driver->freezeSignal()(FreezeInfo{});
    test::drainEvents();
    EXPECT_EQ(calls().freezes.size(), 2u);
    // This receiver was never registered for losses, so the one meant for the destroyed receiver
    // must not turn up here.
    EXPECT_EQ(calls().lost, 0);
}

// A requested disconnect answers through its result callback and leaves the loss callback
// uncalled.
TEST_F(SessionTest, ADisconnectAskedForIsNotALoss) {
    session->setConnectionLostCallback(receiver.get(), &test::Receiver::lost);
    session->disconnect(receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(calls().lost, 0);
}

// The fixture is held by pointer because the session has to be destroyed in the middle of the
// test, while the identity build may still be running.
TEST(SessionTeardown, DropsTheResultOfARunningInitialise) {
    QTemporaryDir root;
    test::copyIdentity(root.filePath("id"));
    auto fixture = std::make_unique<test::SessionFixture>();
    test::Receiver* receiver = fixture->receiver.get();
    fixture->session->initialize(root.filePath("id"), receiver, &test::Receiver::result);
    // The receiver outlives the session, so a result delivered late would be recorded instead of
    // being skipped for want of a receiver.
    auto keep = std::move(fixture->receiver);
    fixture.reset(); // joins the identity thread
    test::drainEvents();
    EXPECT_TRUE(keep->calls.results.empty());
}

} // namespace
} // namespace qov
