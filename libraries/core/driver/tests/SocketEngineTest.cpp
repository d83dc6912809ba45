/*
 * Tests the socket engine from the inside, against a scripted TLS peer and UDP senders on the
 * loopback address. Each test builds an engine with hooks, a debug-message handler and a linger
 * limit, loads credentials, connects, and then pushes jobs onto the session's queue or sends
 * packets from the peer. Jobs run as coroutines one after another, while replies reach them
 * through the router and unasked messages go to handlers and signals. Engine state such as the
 * session and the queue is looked at on the command strand. Sinks and promises that callbacks use
 * have to outlive the engine, which is why many are declared before it.
 */
#include "core/comm/HandlerAdapter.h"
#include "core/comm/Packet.h"
#include "core/driver/socket/ReadWriteThen.h"
#include "core/driver/socket/SocketImpl.h"
#include "core/driver/tests/Credentials.h"
#include "core/log/Hub.h"
#include "core/testsupport/WaitUntil.h"
#include "core/wire/Convert.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerPeer.h"
#include "tools/peer/UdpSender.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::driver {
namespace {

using namespace std::chrono_literals;
using peer::Bytes;
using peer::ScannerPeer;
using qov::test::waitUntil;
using test::Credentials;

// Limit for one answer from the engine. Time-outs that must not fire during a test are set well
// above it.
constexpr auto enginePatience = 5s;

// The hooks are plain function pointers without a context, so they report through globals. These
// are atomic because the engine's thread writes them while the test reads.
std::atomic<int> threadHookCalls{0};
std::atomic<std::thread::id> threadHookThread;
void threadHook() {
    // The id is stored before the count goes up, so a test that has seen the count change also
    // sees the matching id.
    threadHookThread = std::this_thread::get_id();
    ++threadHookCalls;
}

std::atomic<int> socketHookCalls{0};
std::atomic<long> socketHookNetwork{-1};
std::atomic<bool> socketHookSawOpenSocket{false};
// Records the network it was given and whether the socket was already open, since a socket can
// only be bound to a network once it exists.
void socketHook(long network, comm::TCPSession& session) {
    ++socketHookCalls;
    socketHookNetwork = network;
    socketHookSawOpenSocket = session.stream.lowest_layer().is_open();
}

/// Unasked "debug message": reports the id and the payload count on `debugMessage`.
void reportDebugMessage(std::int32_t id, const std::vector<std::vector<std::uint8_t>>& payloads,
                        void* context) {
    // The context has to be the engine's own signals object for this cast to hold. A message with
    // id 4 and no payloads is reported as "4/0".
    static_cast<SocketSignals*>(context)->debugMessage(std::to_string(id) + "/" +
                                                       std::to_string(payloads.size()));
}

/// Collects the texts logged at a few levels.
class LogSink {
public:
    // Listens to error, warn and trace; texts logged at other levels do not show up here.
    LogSink() {
        for (const auto level : {log::Level::error, log::Level::warn, log::Level::trace}) {
            connections.push_back(log::connect(
                level, [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    texts.push_back(*text);
                }));
        }
    }
    // Counts exact matches of the whole text, so a test can compare the counts before and after a
    // step.
    std::size_t count(const std::string& text) const {
        const std::lock_guard<std::mutex> lock(mutex);
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
    bool hasPrefix(const std::string& prefix) const {
        const std::lock_guard<std::mutex> lock(mutex);
        // rfind with start 0 can match only at the beginning, which makes it a prefix test.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }
    // Polls, because the engine may log a text some time after the call that led to it was
    // answered.
    bool waitFor(const std::string& text) const {
        return waitUntil([&] { return count(text) != 0; });
    }

private:
    // Mutable so that the const queries can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<log::Connection> connections;
};

// Held by shared pointer, so an unexpected second answer still has somewhere to write and shows up
// in `calls`.
struct ConnectAnswer {
    boost::optional<Error> error;
    std::string text;
    int calls = 0;
};

using comm::awaitReply;

// Owns what the engine's signals write to. The tests keep the engine in a local variable, so it is
// gone before these members are destroyed.
class SocketEngine : public ::testing::Test {
protected:
    // Clears the records of the socket hook. Tests that loop over cases call it again for each
    // round, because the globals would otherwise add up; the thread hook's records are left alone.
    void SetUp() override {
        socketHookCalls = 0;
        socketHookNetwork = -1;
        socketHookSawOpenSocket = false;
    }

    // `linger` limits how long a session that was let go may stay open when its queue does not
    // drain. The signal callbacks refer to the fixture and must not outlive it.
    std::unique_ptr<Socket::Impl> makeEngine(std::chrono::milliseconds linger = 5000ms) {
        SocketOptions options;
        options.handlers = {{comm::Command::debugMessage, &reportDebugMessage}};
        options.lingerLimit = linger;
        auto engine = std::make_unique<Socket::Impl>(&threadHook, &socketHook, options);
        engine->connectionLostSignal.connect([this] { ++lost; });
        engine->signals.debugMessage.connect([this](const std::string& text) {
            const std::lock_guard<std::mutex> lock(mutex);
            debugMessages.push_back(text);
        });
        return engine;
    }

    static peer::Options peerOptions(bool ipv6 = false) {
        peer::Options options;
        options.ipv6 = ipv6;
        // The peer is told the digest of the test credentials, which are the ones setCredentials
        // loads into the engine.
        options.serverPin = Credentials::get().sha256;
        return options;
    }

    // Returns the engine's answer instead of checking it, so that tests of bad credentials can
    // look at the error.
    static boost::optional<Error> setKey(Socket::Impl& engine, const std::string& key,
                                         const std::string& certificate,
                                         const std::string& phrase) {
        std::promise<boost::optional<Error>> answer;
        engine.setPrivateKey(key, certificate, phrase,
                             [&](const boost::optional<Error>& error) { answer.set_value(error); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(enginePatience), std::future_status::ready);
        return future.get();
    }

    static void setCredentials(Socket::Impl& engine) {
        const auto& c = Credentials::get();
        ASSERT_FALSE(setKey(engine, c.key, c.certificate, c.passPhrase).is_initialized());
    }

    /// Connects and waits for the answer; `calls` counts the answers seen by then.
    std::shared_ptr<ConnectAnswer> connect(Socket::Impl& engine, const std::string& host,
                                           std::uint16_t port,
                                           std::chrono::milliseconds timeout = 5000ms,
                                           long network = 0) {
        // Both objects are shared with the callback, which may be called again after this function
        // has returned.
        auto answer = std::make_shared<ConnectAnswer>();
        auto done = std::make_shared<std::promise<void>>();
        engine.connect(
            std::make_shared<const std::string>(host), port, network, timeout,
            [answer, done](const boost::optional<Error>& error, const std::string& text) {
                answer->error = error;
                answer->text = text;
                // Only the first answer fulfils the promise; a second set_value would throw on the
                // engine's thread. Further answers are only counted.
                if (++answer->calls == 1) {
                    done->set_value();
                }
            });
        EXPECT_EQ(done->get_future().wait_for(enginePatience), std::future_status::ready);
        return answer;
    }

    // Expects success in each state that the tests use it in: connected, never connected, already
    // disconnected, and after a lost connection.
    static void disconnect(Socket::Impl& engine) {
        std::promise<boost::optional<Error>> answer;
        engine.disconnect([&](const boost::optional<Error>& error) { answer.set_value(error); });
        auto future = answer.get_future();
        ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
        EXPECT_FALSE(future.get().is_initialized());
    }

    /// Runs `step` on the command strand and waits for it.
    template <class Step>
    static void onCommandStrand(Socket::Impl& engine, Step step) {
        // The step and the promise are captured by reference, which works because the caller waits
        // here. It must not be called from the strand itself, where the wait would hold up the
        // very step it waits for.
        std::promise<void> done;
        boost::asio::post(engine.commandStrand, [&] {
            step();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(enginePatience), std::future_status::ready);
    }

    /// A job that waits for a status reply the scanner never sends, so that the session's
    /// later jobs wait behind it; the future tells whether the wait ended with no reply.
    static std::future<bool> awaitUnansweredStatus(Socket::Impl& engine) {
        // Shared, since the job lives on in the queue after this function has returned.
        auto waited = std::make_shared<std::promise<bool>>();
        auto future = waited->get_future();
        onCommandStrand(engine, [&] {
            engine.queue->push([&engine, waited](comm::TCPSession& session,
                                                 std::vector<comm::Builder>&,
                                                 const comm::YieldContext& yield) {
                // A null result means that the wait ended without a reply, which is different from
                // a reply with no payloads.
                waited->set_value(awaitReply(engine.router, session, {comm::Command::getStatus, 0},
                                             yield) == nullptr);
            });
        });
        return future;
    }

    bool waitForDebugMessages(std::size_t count) {
        return waitUntil([&] {
            const std::lock_guard<std::mutex> lock(mutex);
            // At least `count`, so surplus messages are not noticed here; tests that care compare
            // the whole list afterwards.
            return debugMessages.size() >= count;
        });
    }

    /// True once the engine holds no connect attempt: its timer and its coroutine ended.
    bool waitForNoAttempt(Socket::Impl& engine) {
        return waitUntil([&] {
            // Written on the strand and read here afterwards, which is in order because
            // onCommandStrand waits for the step.
            bool none = false;
            onCommandStrand(engine, [&] { none = !engine.attemptAlive(); });
            return none;
        });
    }

    // Builds a complete packet as the scanner would send it, with its sizes, the message header
    // and the payloads.
    static Bytes message(comm::Command command, std::int32_t id,
                         const std::vector<Bytes>& payloads = {}) {
        return ScannerPeer::encode(comm::Message{command, id}, payloads);
    }

    std::atomic<int> lost{0};
    std::mutex mutex;
    std::vector<std::string> debugMessages;
    LogSink logs;
};

TEST_F(SocketEngine, RunsTheThreadHookOnceOnItsOwnThreadAndStopsItsThreads) {
    // SetUp does not reset this counter, so the test does it before it builds an engine.
    threadHookCalls = 0;
    {
        auto engine = makeEngine();
        EXPECT_TRUE(waitUntil([] { return threadHookCalls != 0; }));
        // One command thread and one stream thread run, yet the hook must be called once, so only
        // one of the two may call it.
        EXPECT_EQ(engine->commandThreads.size(), 1u);
        EXPECT_TRUE(engine->streamThread.joinable());
    }
    // Read after the engine is destroyed, so a late call from the other thread would be counted
    // too.
    EXPECT_EQ(threadHookCalls, 1);
    EXPECT_NE(threadHookThread.load(), std::this_thread::get_id());
}

TEST_F(SocketEngine, ConnectsAsTlsServerAndAnswersTheLocalAddress) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
        SetUp();
        ScannerPeer scanner(peerOptions(ipv6));
        auto engine = makeEngine();
        setCredentials(*engine);
        // Network 7 serves only to be recognised again in the hook.
        const auto answer = connect(*engine, scanner.host(), scanner.port(), 5000ms, 7);
        ASSERT_FALSE(answer->error) << toString(*answer->error);
        // The answer's text is the engine's own address on the connection. On loopback both ends
        // share it, so it equals the scanner's host.
        EXPECT_EQ(answer->text, scanner.host());
        EXPECT_EQ(socketHookCalls, 1);
        EXPECT_EQ(socketHookNetwork, 7);
        EXPECT_TRUE(socketHookSawOpenSocket);
        // The peer may finish its side of the handshake after the engine has answered, hence the
        // wait.
        EXPECT_TRUE(scanner.waitFor([&] { return scanner.handshakes() == 1; }));
        // No pin was set, so the engine accepts the scanner and says so in the log.
        EXPECT_TRUE(logs.hasPrefix("Scanner certificate is not pinned"));
        onCommandStrand(*engine, [&] {
            EXPECT_TRUE(engine->session);
            EXPECT_TRUE(engine->queue);
        });
    }
}

TEST_F(SocketEngine, AnswersEachFailedConnectOnceWithAnEmptyText) {
    // Accepts the TCP connection but never starts the handshake, so an attempt against it ends
    // only by its time limit.
    ScannerPeer silent([] {
        peer::Options options;
        options.handshake = false;
        return options;
    }());
    ScannerPeer scanner(peerOptions());
    auto newer = peerOptions();
    // A peer that offers nothing but TLS 1.3; the engine must fail that handshake with an error
    // and not wait for the time limit.
    newer.onlyTls13 = true;
    ScannerPeer tls13(newer);
    // An empty prefix matches every message, and `hookCalls` tells how far the attempt got: 0
    // means it ended before there was a socket to bind.
    struct Case {
        const char* name;
        std::string host;
        std::uint16_t port;
        std::chrono::milliseconds timeout;
        bool credentials;
        ErrorType code;
        std::string prefix;
        int hookCalls;
    };
    // Failures other than a time-out get a limit far beyond the wait for their answer, so a
    // slow handshake never turns into a time-out, and an attempt still held after its answer
    // shows a timer left running.
    constexpr auto never = 60000ms;
    // "localhost" is a name and not a numeric address, so it fails before the hook runs, while the
    // refused port fails after it. A limit of 250 ms reads as 0.25 seconds, and zero or negative
    // limits run out at once but still come after the hook.
    const Case cases[] = {
        {"host name", "localhost", scanner.port(), never, true, ErrorType::exception, "", 0},
        {"refused", "127.0.0.1", ScannerPeer::refusedPort(), never, true, ErrorType::exception,
         "Error connecting to TCP socket: ", 1},
        {"no credentials", scanner.host(), scanner.port(), never, false, ErrorType::exception,
         "Error handshaking on TCP socket: ", 1},
        {"TLS 1.3 only", tls13.host(), tls13.port(), never, true, ErrorType::exception,
         "Error handshaking on TCP socket: ", 1},
        {"silent peer", silent.host(), silent.port(), 250ms, true, ErrorType::timeout,
         "Timed out after 0.25 seconds", 1},
        {"no time at all", silent.host(), silent.port(), 0ms, true, ErrorType::timeout,
         "Timed out after 0 seconds", 1},
        {"negative time", silent.host(), silent.port(), -1000ms, true, ErrorType::timeout,
         "Timed out after -1 seconds", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto engine = makeEngine();
        if (c.credentials) {
            setCredentials(*engine);
        }
        const auto answer = connect(*engine, c.host, c.port, c.timeout);
        ASSERT_TRUE(answer->error);
        EXPECT_EQ(answer->error->code, c.code);
        EXPECT_EQ(answer->error->message.rfind(c.prefix, 0), 0u) << answer->error->message;
        // Needed for the host name case, whose empty prefix would also accept an empty message.
        EXPECT_FALSE(answer->error->message.empty());
        EXPECT_EQ(answer->text, "");
        EXPECT_EQ(socketHookCalls, c.hookCalls);
        // The attempt goes once its timer was cancelled or has fired: still one answer.
        EXPECT_TRUE(waitForNoAttempt(*engine));
        EXPECT_EQ(answer->calls, 1);
        // A failed attempt must leave no queue behind, since the queue is what requests are pushed
        // to.
        onCommandStrand(*engine, [&] { EXPECT_FALSE(engine->queue); });
    }
}

// Covers the text a user would see: the description of the code, with the message in brackets
// behind it.
TEST_F(SocketEngine, ATimeoutReadsAsTheOperationTimedOut) {
    ScannerPeer silent([] {
        peer::Options options;
        options.handshake = false;
        return options;
    }());
    auto engine = makeEngine();
    setCredentials(*engine);
    const auto answer = connect(*engine, silent.host(), silent.port(), 250ms);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(toString(*answer->error), "Operation timed out (Timed out after 0.25 seconds)");
}

TEST_F(SocketEngine, DisconnectAndReconnectSendTheDisconnectMessageThenEndTls) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    disconnect(*engine); // not connected: nothing taken, nothing sent
    // Disconnecting without a connection must not use up a request id, since no message is sent.
    EXPECT_EQ(engine->nextRequestId, 0);

    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    // Round 0 replaces the connection and round 1 ends the replacement. The peer should get one
    // disconnect message from each connection, with the ids 0 and 1.
    for (std::int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            // a connect while connected sends the old connection its disconnect first
            ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
        } else {
            disconnect(*engine);
        }
        // The peer's packet list spans both connections, so round 1 waits for the second packet
        // overall.
        ASSERT_TRUE(scanner.waitForPackets(static_cast<std::size_t>(round) + 1));
        const auto packet = scanner.packets().back();
        ASSERT_TRUE(packet.valid);
        EXPECT_EQ(packet.message.command, comm::Command::disconnect);
        EXPECT_EQ(packet.message.id, round);
        EXPECT_TRUE(packet.payloads.empty());
        // total, the message's size, the message: the total counts all but itself
        const auto messageSize = comm::toBytes(packet.message).size();
        // The 8 bytes are two 32-bit words, the total and the message's size. The total leaves
        // itself out, which is why it is 4 more than the message size.
        EXPECT_EQ(packet.raw.size(), 8 + messageSize);
        std::uint32_t total = 0;
        std::memcpy(&total, packet.raw.data(), 4);
        EXPECT_EQ(total, 4 + messageSize);
    }
    EXPECT_TRUE(scanner.waitForEnd());
    EXPECT_EQ(scanner.end(), peer::End::closeNotify);
    EXPECT_EQ(scanner.connections(), 2u);
    disconnect(*engine); // the second in a row is not connected
    // Two disconnect messages took the ids 0 and 1; the two calls made without a connection took
    // none.
    EXPECT_EQ(engine->nextRequestId, 2);
    EXPECT_TRUE(logs.waitFor("Closing connection..."));
    // A close that was asked for must not be signalled as a lost connection.
    EXPECT_EQ(lost, 0);
}

TEST_F(SocketEngine, DisconnectEndsEvenWhenTheScannerIgnoresCloseNotify) {
    auto options = peerOptions();
    options.ignoreCloseNotify = true;
    ScannerPeer scanner(options);
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    // A weak pointer watches the session without keeping it alive. It expires only when the engine
    // and the session's coroutines have all let go.
    std::weak_ptr<comm::TCPSession> old;
    onCommandStrand(*engine, [&] { old = engine->session; });
    disconnect(*engine);
    EXPECT_TRUE(scanner.waitForPackets(1));
    // disconnect() has already been answered at this point, so the end of the old session is
    // waited for separately.
    EXPECT_TRUE(waitUntil([&] { return old.expired(); })) << "the old session did not end";
    EXPECT_EQ(lost, 0);
}

TEST_F(SocketEngine, SkipsMalformedPacketsAndKeepsReading) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    // Sent behind each malformed packet: its arrival shows that the bad packet was dealt with and
    // that reading went on at the right byte.
    const Bytes good = message(comm::Command::debugMessage, 5, {Bytes{1, 2}});
    struct Case {
        const char* name;
        Bytes packet;
        std::string log;
    };
    Bytes leftover = ScannerPeer::encode({comm::toBytes(comm::Message{comm::Command::ping, 1})});
    // The total is stored low byte first, so adding 2 here takes the two bytes appended below into
    // the packet. They are too few for another 32-bit size word.
    leftover[0] += 2;
    leftover.insert(leftover.end(), {0, 0});
    // In the oversized packet the total of 10 covers a 4-byte size word and 6 more bytes, but the
    // size word claims 9. The total itself is right in each case, so the reader can still find the
    // next packet.
    const Case cases[] = {
        {"empty", ScannerPeer::encode(std::vector<Bytes>{}), "Empty packet received"},
        {"leftover", leftover,
         "Find sub-packets error: Exception ocurred: Invalid message response; could not "
         "retrieve size of sub-packet"},
        {"oversized", Bytes{10, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6},
         "Find sub-packets error: Exception ocurred: Invalid message response; insufficient "
         "sub-packet bytes (6 received instead of 9)"},
        {"bad message", ScannerPeer::encode({Bytes{1, 2, 3}}),
         "Invalid message header received (3 bytes): "},
    };
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanner.send(c.packet);
        scanner.send(good);
        // Good packets add up over the cases, so the expected count rises by one each time.
        ASSERT_TRUE(waitForDebugMessages(++delivered));
        EXPECT_TRUE(logs.hasPrefix(c.log));
    }
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(debugMessages.front(), "5/1");
    EXPECT_EQ(lost, 0);
}

TEST_F(SocketEngine, ALostConnectionAnswersWaitersAndSignalsOnce) {
    // Each fault ends the connection in its own way, but the waiter, the log and the signal must
    // behave alike.
    struct Case {
        const char* name;
        std::function<void(ScannerPeer&)> fault;
    };
    const Case cases[] = {
        {"abrupt close", [](ScannerPeer& scanner) { scanner.closeAbruptly(); }},
        {"total over the cap",
         [](ScannerPeer& scanner) {
             // Low byte first, this total is 0x01000001, which is 16777217 or one more than 16
             // MiB. No body follows: the total alone must end the connection.
             scanner.send(Bytes{0x01, 0x00, 0x00, 0x01});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and would carry over from the case before.
        lost = 0;
        ScannerPeer scanner(peerOptions());
        auto engine = makeEngine();
        setCredentials(*engine);
        ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
        std::promise<bool> waited;
        onCommandStrand(*engine, [&] {
            // A waiter has to be in the queue when the fault strikes, to show that a lost
            // connection wakes it with a null result and does not leave it suspended.
            engine->queue->push([&](comm::TCPSession& session, std::vector<comm::Builder>&,
                                    const comm::YieldContext& yield) {
                const auto payloads =
                    awaitReply(engine->router, session, {comm::Command::getStatus, 99}, yield);
                waited.set_value(payloads == nullptr);
            });
        });
        c.fault(scanner);
        auto future = waited.get_future();
        ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
        EXPECT_TRUE(future.get()) << "the waiter got a reply";
        EXPECT_TRUE(logs.waitFor("Abandoning connection"));
        EXPECT_TRUE(waitUntil([&] { return lost != 0; }));
        // The loss has been signalled by now. Disconnecting afterwards must succeed and must not
        // raise the signal again.
        disconnect(*engine); // lost, then disconnected: still no error
        EXPECT_EQ(lost, 1);
    }
}

TEST_F(SocketEngine, RoutesRepliesAndUnaskedMessages) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    // The replies sent below carry the ids 3 and 5, which no real request has used up on this
    // engine.
    engine->nextRequestId = 10; // ids 0 to 9 count as issued
    // An early reply waits for its request; an unasked command goes to its handler even
    // under a waited key.
    scanner.send(message(comm::Command::getStatus, 3, {Bytes{7}, Bytes{8, 9}}));
    scanner.send(message(comm::Command::debugMessage, 4));
    // Packets are handled in the order they arrive, so once this message is reported the status
    // reply ahead of it has been read as well, with nobody waiting for it yet.
    ASSERT_TRUE(waitForDebugMessages(1));
    std::promise<std::pair<comm::Payloads, comm::Payloads>> got;
    std::promise<void> waiting;
    onCommandStrand(*engine, [&] {
        engine->queue->push([&](comm::TCPSession& session, std::vector<comm::Builder>&,
                                const comm::YieldContext& yield) {
            // The reply is already there, so this wait must find the kept one.
            auto early = awaitReply(engine->router, session, {comm::Command::getStatus, 3}, yield);
            // Set between the two waits, so the test sends the second reply only after the first
            // was found. It does not matter whether that reply or the second wait comes first.
            waiting.set_value();
            auto late = awaitReply(engine->router, session, {comm::Command::ping, 5}, yield);
            got.set_value({early, late});
        });
    });
    ASSERT_EQ(waiting.get_future().wait_for(enginePatience), std::future_status::ready);
    scanner.send(message(comm::Command::ping, 5));
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
    const auto [early, late] = future.get();
    ASSERT_TRUE(early);
    EXPECT_EQ(*early, (std::vector<Bytes>{Bytes{7}, Bytes{8, 9}}));
    ASSERT_TRUE(late);
    // A reply without payloads gives a list that exists but is empty, whereas null would mean that
    // no reply came.
    EXPECT_TRUE(late->empty());
    const std::lock_guard<std::mutex> lock(mutex);
    // Only the unasked command reached the handler; the two awaited replies must not show up here.
    EXPECT_EQ(debugMessages, std::vector<std::string>{"4/0"});
}

TEST_F(SocketEngine, FindsPacketsWhateverTheTlsRecordsCarryingThem) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    engine->nextRequestId = 10; // ids 0 to 9 count as issued
    // Two packets in one record; then a packet larger than a record followed by another,
    // cut inside the first total and again inside the large body.
    Bytes two = message(comm::Command::debugMessage, 1);
    const Bytes second = message(comm::Command::debugMessage, 2, {Bytes{1}});
    two.insert(two.end(), second.begin(), second.end());
    // A TLS record holds at most 16384 bytes, so this payload cannot fit into one and has to be
    // put together from several.
    Bytes large(40000);
    for (std::size_t i = 0; i < large.size(); ++i) {
        // Neighbouring bytes differ, so pieces joined in the wrong place would not compare equal.
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    Bytes rest = message(comm::Command::getStatus, 3, {large});
    const Bytes last = message(comm::Command::debugMessage, 4);
    rest.insert(rest.end(), last.begin(), last.end());
    scanner.send(two);
    // Two bytes are only half of the 32-bit total, so the reader has to keep them until the rest
    // arrives.
    scanner.send(Bytes(rest.begin(), rest.begin() + 2));
    // The second cut falls at byte 10000, well inside the large payload, so the body too has to be
    // gathered over several reads.
    scanner.send(Bytes(rest.begin() + 2, rest.begin() + 10000));
    scanner.send(Bytes(rest.begin() + 10000, rest.end()));
    // The third debug message was sent behind the large reply, so by now that reply has been read
    // and is waiting for the job below.
    ASSERT_TRUE(waitForDebugMessages(3));
    std::promise<comm::Payloads> got;
    onCommandStrand(*engine, [&] {
        engine->queue->push([&](comm::TCPSession& session, std::vector<comm::Builder>&,
                                const comm::YieldContext& yield) {
            got.set_value(
                awaitReply(engine->router, session, {comm::Command::getStatus, 3}, yield));
        });
    });
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
    const comm::Payloads reply = future.get();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, std::vector<Bytes>{large});
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(debugMessages, (std::vector<std::string>{"1/0", "2/1", "4/0"}));
    EXPECT_FALSE(logs.hasPrefix("Packet receive error"));
    EXPECT_EQ(lost, 0);
}

TEST_F(SocketEngine, JobsRunInPushOrderBeforeTheDisconnect) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    onCommandStrand(*engine, [&] {
        // The jobs send fixed ids of their own and do not draw from the engine's counter, which
        // makes them easy to tell from the disconnect message.
        for (const std::int32_t id : {100, 101}) {
            engine->queue->push([id](comm::TCPSession& session,
                                     std::vector<comm::Builder>& builders,
                                     const comm::YieldContext& yield) {
                // sendMessage returns an error, so a false value means that the message was
                // written.
                EXPECT_FALSE(comm::sendMessage(builders, session, yield,
                                               comm::Message{comm::Command::ping, id}));
            });
        }
    });
    // Called while the jobs may still be queued. The scanner must see 100, then 101, and the
    // disconnect message last.
    disconnect(*engine);
    ASSERT_TRUE(scanner.waitForPackets(3));
    const auto packets = scanner.packets();
    EXPECT_EQ(packets[0].message.id, 100);
    EXPECT_EQ(packets[1].message.id, 101);
    EXPECT_EQ(packets[2].message.command, comm::Command::disconnect);
}

TEST_F(SocketEngine, ALingeringSessionIsClosedAsARequestedClose) {
    ScannerPeer scanner(peerOptions());
    // A short linger, because this test waits for it to run out.
    auto engine = makeEngine(100ms);
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    // This job never finishes by itself, so the disconnect message queued behind it cannot go out
    // and only the linger limit can end the session.
    auto future = awaitUnansweredStatus(*engine);
    disconnect(*engine);
    ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
    // Closing the session must also wake the waiter, with no reply.
    EXPECT_TRUE(future.get());
    EXPECT_TRUE(logs.waitFor("Closing connection..."));
    // The limit ran out on a session that was let go on purpose, so it is logged as closed and not
    // as abandoned, and no loss is signalled.
    EXPECT_EQ(logs.count("Abandoning connection"), 0u);
    EXPECT_EQ(lost, 0);
}

// Once a session has been let go, by a disconnect or by a newer connect, the way its connection
// breaks no longer matters: it counts as a requested close.
TEST_F(SocketEngine, ASessionLetGoWithARequestWaitingEndsAsARequestedCloseHoweverItEnds) {
    struct Case {
        const char* name;
        bool newerConnect; // else a disconnect lets it go
        std::function<void(ScannerPeer&)> end;
    };
    // The two ways for the peer to break off: one resets the connection, the other closes it
    // without a proper end of TLS.
    const auto reset = [](ScannerPeer& scanner) { scanner.resetAbruptly(); };
    const auto close = [](ScannerPeer& scanner) { scanner.closeAbruptly(); };
    const Case cases[] = {
        {"disconnect, then a reset", false, reset},
        {"disconnect, then a close", false, close},
        {"newer connect, then a reset", true, reset},
        {"newer connect, then a close", true, close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lost = 0;
        // The log sink lives through all cases, so each one compares with the counts taken at its
        // start.
        const std::size_t closedBefore = logs.count("Closing connection...");
        const std::size_t abandonedBefore = logs.count("Abandoning connection");
        ScannerPeer first(peerOptions());
        ScannerPeer second(peerOptions());
        // Far longer than the test: the linger is not what makes the old session's end quiet.
        auto engine = makeEngine(60s);
        setCredentials(*engine);
        ASSERT_FALSE(connect(*engine, first.host(), first.port())->error);
        // Its reply never comes, so the disconnect job waits behind it.
        auto future = awaitUnansweredStatus(*engine);
        if (c.newerConnect) {
            // The old session is still held up by its waiting job, yet the new connection must be
            // answered without waiting for it.
            ASSERT_FALSE(connect(*engine, second.host(), second.port())->error);
        } else {
            disconnect(*engine);
        }
        // Only the first peer breaks off; a second connection, where there is one, must not
        // notice.
        c.end(first);
        ASSERT_EQ(future.wait_for(enginePatience), std::future_status::ready);
        EXPECT_TRUE(future.get()) << "the waiter got a reply";
        EXPECT_TRUE(waitUntil([&] { return logs.count("Closing connection...") > closedBefore; }));
        EXPECT_EQ(logs.count("Abandoning connection"), abandonedBefore);
        EXPECT_EQ(lost, 0);
        if (c.newerConnect) {
            // The newer connection has to survive the end of the one it replaced.
            EXPECT_EQ(second.end(), peer::End::open);
        }
    }
}

TEST_F(SocketEngine, ANewerConnectOrDisconnectCancelsAPendingAttempt) {
    ScannerPeer silent([] {
        peer::Options options;
        options.handshake = false;
        return options;
    }());
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "connect" : "disconnect");
        auto first = std::make_shared<ConnectAnswer>();
        std::promise<void> answered;
        // The limit of 10 seconds is longer than the 5 seconds the test waits, so a time-out
        // cannot be mistaken for the cancellation.
        engine->connect(std::make_shared<const std::string>(silent.host()), silent.port(), 0,
                        10000ms,
                        [&, first](const boost::optional<Error>& error, const std::string&) {
                            first->error = error;
                            if (++first->calls == 1) {
                                answered.set_value();
                            }
                        });
        // Waits until the attempt's TCP connection has reached the silent peer, so that it is
        // cancelled in the middle of the handshake. The peer counts over both rounds, hence 1 and
        // then 2.
        ASSERT_TRUE(silent.waitFor([&] { return silent.connections() >= (reconnect ? 2u : 1u); }));
        if (reconnect) {
            EXPECT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
        } else {
            disconnect(*engine);
        }
        ASSERT_EQ(answered.get_future().wait_for(enginePatience), std::future_status::ready);
        ASSERT_TRUE(first->error);
        // The replaced attempt must be answered as cancelled and not simply be dropped.
        EXPECT_EQ(first->error->code, ErrorType::cancelled);
    }
}

TEST_F(SocketEngine, DestroyingAConnectedEngineSendsNothingAndCallsNothing) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    std::atomic<bool> called{false};
    std::weak_ptr<comm::TCPSession> session;
    std::promise<void> waiting;
    // Taken beforehand because reset() clears the unique_ptr before it runs the destructor; a job
    // that went through `engine` in the meantime would find it null.
    comm::MessageRouter& router = engine->router;
    onCommandStrand(*engine, [&] {
        session = engine->session;
        engine->queue->push([&](comm::TCPSession& current, std::vector<comm::Builder>&,
                                const comm::YieldContext& yield) {
            waiting.set_value();
            awaitReply(router, current, {comm::Command::getStatus, 0}, yield);
            // Must never be reached. Destroying the engine unwinds the suspended coroutine and
            // does not resume it with a null reply, unlike a lost connection.
            called = true;
        });
    });
    // Makes sure that the job is running before the engine goes; a job that never started would
    // prove nothing.
    ASSERT_EQ(waiting.get_future().wait_for(enginePatience), std::future_status::ready);
    engine.reset();
    // Checked without polling: the session must be gone by the time the destructor returns.
    EXPECT_TRUE(session.expired());
    EXPECT_FALSE(called);
    EXPECT_TRUE(scanner.waitForEnd());
    // The peer sees the connection end without a TLS close and without a disconnect message,
    // unlike after disconnect().
    EXPECT_NE(scanner.end(), peer::End::closeNotify);
    EXPECT_TRUE(scanner.packets().empty());
    EXPECT_EQ(lost, 0);
}

TEST_F(SocketEngine, APinnedScannerMustShowThatCertificate) {
    // Made once and shared, because its digest serves as the pin in two of the cases.
    const auto scannerIdentity =
        std::make_shared<const peer::Identity>(peer::makeIdentity("scanner"));
    struct Case {
        const char* name;
        bool presents;
        std::vector<std::uint8_t> pin;
        bool connects;
    };
    // With a pin set, a scanner that shows no certificate must be refused just like one that shows
    // a different certificate.
    const Case cases[] = {
        {"matching", true, scannerIdentity->sha256, true},
        {"another digest", true, Credentials::get().sha256, false},
        {"no certificate", false, scannerIdentity->sha256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = peerOptions();
        if (c.presents) {
            options.clientIdentity = scannerIdentity;
        }
        ScannerPeer scanner(options);
        auto engine = makeEngine();
        setCredentials(*engine);
        std::promise<void> pinned;
        // The answer is awaited before connecting, so that the pin is in force for the handshake.
        engine->setCertificatePin(c.pin,
                                  [&](const boost::optional<Error>&) { pinned.set_value(); });
        pinned.get_future().wait();
        const auto answer = connect(*engine, scanner.host(), scanner.port());
        EXPECT_EQ(!answer->error, c.connects);
        if (answer->error) {
            EXPECT_EQ(answer->error->message.rfind("Error handshaking on TCP socket: ", 0), 0u);
        }
    }
}

TEST_F(SocketEngine, CredentialsChangeOnlyWhenTheyLoad) {
    ScannerPeer scanner(peerOptions());
    auto engine = makeEngine();
    // The valid credentials come first, because each failed change below must leave them in use.
    setCredentials(*engine);
    struct Case {
        const char* name;
        std::string key;
        std::string certificate;
        std::string phrase;
        std::string prefix;
    };
    const auto& own = Credentials::get();
    const std::string garbage = own.folder + "/garbage.crt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine reads it.
    std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnot base64\n";
    // The prefix tells which of the two files was rejected. A certificate given as the key must
    // fail as a key, although it loads as a certificate.
    const Case cases[] = {
        {"wrong pass phrase", own.key, own.certificate, "wrong",
         "Error setting private key path: "},
        {"no certificate file", own.key, own.folder + "/missing.crt", own.passPhrase,
         "Error setting certificate path: "},
        {"garbage certificate file", own.key, garbage, own.passPhrase,
         "Error setting certificate path: "},
        {"certificate as key", own.certificate, own.certificate, own.passPhrase,
         "Error setting private key path: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = setKey(*engine, c.key, c.certificate, c.phrase);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorType::exception);
        EXPECT_EQ(error->message.rfind(c.prefix, 0), 0u) << error->message;
        // The pass phrase must not turn up in the error text, which may end up in a log.
        EXPECT_EQ(error->message.find(c.phrase), std::string::npos);
        // The credentials in force before still serve.
        EXPECT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    }
    // An empty text drops the credentials: the handshake has nothing to show.
    EXPECT_FALSE(setKey(*engine, own.key, own.certificate, ""));
    // The call above succeeded although it removed the credentials; the effect shows only here,
    // when the handshake fails.
    const auto answer = connect(*engine, scanner.host(), scanner.port());
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->message.rfind("Error handshaking on TCP socket: ", 0), 0u);
}

// A port of 0 goes with an error; a successful answer names the port that was bound.
struct PortAnswer {
    boost::optional<Error> error;
    unsigned short port = 0;
};

/// Opens the image stream and waits for its answer.
PortAnswer openStream(Socket::Impl& engine, const std::string& address, unsigned short port = 0) {
    // With `port` left at 0 the system chooses a free one. The promise is local and captured by
    // reference, so the answer has to arrive before this function returns.
    std::promise<PortAnswer> answer;
    engine.setUDPAddress(std::make_shared<const std::string>(address), port,
                         std::make_shared<Socket::Impl::PortResult>(
                             [&](const boost::optional<Error>& error, unsigned short bound) {
                                 answer.set_value(PortAnswer{error, bound});
                             }));
    auto future = answer.get_future();
    EXPECT_EQ(future.wait_for(enginePatience), std::future_status::ready);
    return future.get();
}

TEST_F(SocketEngine, RequestsWithoutAConnectionAnswerPortClosedAtOnce) {
    auto engine = makeEngine();
    const auto answer = openStream(*engine, "127.0.0.1");
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, ErrorType::portClosed);
    EXPECT_EQ(answer.error->message, "");
    EXPECT_EQ(answer.port, 0);
    // A request turned away for lack of a connection must not take an id.
    EXPECT_EQ(engine->nextRequestId, 0);
}

TEST_F(SocketEngine, StreamIpRequestsCarryTextAndPortAndDecodeTheirReply) {
    // Declared before the peer, whose thread may still run the script until it stops.
    std::mutex replyMutex;
    std::vector<Bytes> replyPayloads;
    ScannerPeer scanner(peerOptions());
    // Runs on the peer's thread, while the test changes the payloads between requests, hence the
    // lock.
    scanner.setScript([&](const peer::Packet& request) {
        const std::lock_guard<std::mutex> lock(replyMutex);
        return std::vector<Bytes>{ScannerPeer::reply(request, replyPayloads)};
    });
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    const std::string prefix = "Invalid message response for command set stream IP (";
    // A case without a code expects success. The suffix matters only for exceptions, whose text
    // holds the id between the prefix and the suffix.
    struct Case {
        const char* name;
        std::vector<Bytes> payloads;
        boost::optional<ErrorType> code;
        std::string suffix; // after the prefix and the id
    };
    // The reply is read as a truth value from the lowest bit: 0x01 is true, while 0x02 has that
    // bit clear and counts as false, as does an empty payload. A false reply is a failure; a reply
    // of the wrong shape is an exception.
    const Case cases[] = {
        {"true", {Bytes{0x01}}, boost::none, ""},
        {"only the lowest bit counts", {Bytes{0x02}}, ErrorType::failed, ""},
        {"empty is false", {Bytes{}}, ErrorType::failed, ""},
        {"two bytes",
         {Bytes{1, 2}},
         ErrorType::exception,
         "); could not parse: Could not interpret 2 bytes as a numeric type"},
        {"no payload", {}, ErrorType::exception, "); contains 0 sub-packets rather than 2)"},
        {"two payloads",
         {Bytes{1}, Bytes{1}},
         ErrorType::exception,
         "); contains 2 sub-packets rather than 2)"},
    };
    std::int32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard<std::mutex> lock(replyMutex);
            // Set before the request goes out, so the peer's script answers with the payloads of
            // this case.
            replyPayloads = c.payloads;
        }
        const auto answer = openStream(*engine, "10.0.0.5");
        // Each case sends one request, so the id is also the number of packets that came before
        // it.
        ASSERT_TRUE(scanner.waitForPackets(static_cast<std::size_t>(id) + 1));
        const auto request = scanner.packets().back();
        EXPECT_EQ(request.message.command, comm::Command::setStreamIp);
        EXPECT_EQ(request.message.id, id);
        ASSERT_EQ(request.payloads.size(), 2u);
        EXPECT_EQ(std::string(request.payloads[0].begin(), request.payloads[0].end()), "10.0.0.5");
        if (!c.code) {
            ASSERT_FALSE(answer.error) << toString(*answer.error);
            EXPECT_NE(answer.port, 0);
            // The port travels low byte first: 50000 is 0xC350 and goes out as 0x50, 0xC3.
            const Bytes port{static_cast<std::uint8_t>(answer.port & 0xff),
                             static_cast<std::uint8_t>(answer.port >> 8)};
            EXPECT_EQ(request.payloads[1], port);
        } else {
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->code, *c.code);
            // The local port had been bound before the request was sent, but after a refusal the
            // answer must not offer it.
            EXPECT_EQ(answer.port, 0);
            if (*c.code == ErrorType::failed) {
                EXPECT_EQ(answer.error->message, "Message with command set stream IP failed.");
            } else {
                EXPECT_EQ(answer.error->message, prefix + std::to_string(id) + c.suffix);
            }
        }
        ++id;
    }
    disconnect(*engine);
    // The six cases took the ids 0 to 5 and the disconnect takes 6, which leaves the counter at 7.
    EXPECT_EQ(engine->nextRequestId, id + 1); // the disconnect takes one
}

TEST_F(SocketEngine, ATakenPortFailsToBindAndAFreeOneIsAnswered) {
    ScannerPeer scanner(peerOptions());
    scanner.setScript([](const peer::Packet& request) {
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    boost::asio::io_context context;
    boost::asio::ip::udp::socket taken(context);
    taken.open(boost::asio::ip::udp::v6());
    // With the IPv6-only option off, the socket takes the port for IPv4 as well, so the engine's
    // bind collides whichever family it uses.
    taken.set_option(boost::asio::ip::v6_only(false));
    taken.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v6::any(), 0));
    const unsigned short port = taken.local_endpoint().port();
    const auto failed = openStream(*engine, "127.0.0.1", port);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, ErrorType::exception);
    EXPECT_EQ(failed.error->message.rfind("bind: ", 0), 0u) << failed.error->message;
    EXPECT_EQ(failed.port, 0);
    EXPECT_TRUE(logs.hasPrefix("Failed to open UDP session: bind: "));
    // Binding comes before the request, so a failed bind must leave the scanner unasked. The wait
    // is kept short because nothing is expected.
    EXPECT_FALSE(scanner.waitForPackets(1, 50ms)); // nothing asked of the scanner
    taken.close();
    // The same port again, now free: the bind failure must not have left the engine unable to open
    // a stream.
    const auto answer = openStream(*engine, "127.0.0.1", port);
    ASSERT_FALSE(answer.error) << toString(*answer.error);
    EXPECT_EQ(answer.port, port);
    ASSERT_TRUE(scanner.waitForPackets(1));
    EXPECT_EQ(
        scanner.packets().back().payloads.at(1),
        (Bytes{static_cast<std::uint8_t>(port & 0xff), static_cast<std::uint8_t>(port >> 8)}));
}

TEST_F(SocketEngine, RequestsRunOneAfterAnotherWithIdsInRunOrder) {
    std::atomic<int> replied{0};
    ScannerPeer scanner(peerOptions());
    scanner.setScript([&](const peer::Packet& request) {
        ++replied;
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    // Declared before the engine: a completion may still be leaving the lock when the
    // test has seen the last one.
    std::promise<void> done;
    std::vector<int> order;
    std::mutex orderMutex;
    auto engine = makeEngine();
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    constexpr int count = 5;
    for (int i = 0; i < count; ++i) {
        // `i` is captured by value, since it changes with the loop while the completions run
        // later.
        auto result =
            std::make_shared<Socket::Impl::Result>([&, i](const boost::optional<Error>& error) {
                EXPECT_FALSE(error);
                const std::lock_guard<std::mutex> lock(orderMutex);
                order.push_back(i);
                // The last completion releases the test. The size is checked under the lock, so
                // only one completion can see the full count.
                if (order.size() == count) {
                    done.set_value();
                }
            });
        // The template arguments name the command and the type its reply is decoded to. The lambda
        // gets the decoded value and turns it into success or an error on the result.
        engine->readWriteThen<comm::Command::ping, bool>(
            result,
            [](const std::shared_ptr<Socket::Impl::Result>& r, bool ok) {
                ok ? (*r)(boost::none) : r->setError(Error(ErrorType::failed, "false"));
            },
            std::make_shared<const std::string>("ping " + std::to_string(i)));
    }
    ASSERT_EQ(done.get_future().wait_for(enginePatience), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    const auto packets = scanner.packets();
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(packets[i].message.id, i);
        // The text "ping " and one digit make 6 bytes, sent as they are without a terminating
        // zero.
        EXPECT_EQ(packets[i].payloads.at(0).size(), 6u);
    }
}

/// What reaches the engine's two stream signals. Declared before the engine, which joins its
/// stream thread when it goes: datagrams still queued may be walked until then.
struct StreamSink {
    // Call this before the stream is opened, or the first datagrams may pass without a listener.
    void listenTo(Socket::Impl& engine) {
        engine.streamedImageSignal.connect([this](const StreamedImage& image) {
            const std::lock_guard<std::mutex> lock(mutex);
            images.push_back(image);
        });
        engine.headerSignal.connect([this](const comm::RecordHeader& header) {
            const std::lock_guard<std::mutex> lock(mutex);
            headers.push_back(header.frameId);
        });
    }
    bool waitForImages(std::size_t count) {
        return waitUntil([&] {
            const std::lock_guard<std::mutex> lock(mutex);
            return images.size() >= count;
        });
    }
    std::vector<std::uint32_t> headerIds() {
        const std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so the caller can compare it while more headers
        // arrive.
        return headers;
    }

    std::mutex mutex;
    std::vector<StreamedImage> images;
    std::vector<std::uint32_t> headers;
};

// A small frame that fits into one record, because the limit of 100000 is far above its size. Each
// byte is the low byte of the id, so the content tells which frame it is.
Bytes single(std::uint32_t id, std::size_t size = 16) {
    return peer::frameRecords({id, 0, Bytes(size, static_cast<std::uint8_t>(id)), 100000})[0];
}

TEST_F(SocketEngine, TheImageStreamWalksTheScannersDatagrams) {
    ScannerPeer scanner(peerOptions());
    scanner.setScript([](const peer::Packet& request) {
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    StreamSink sink;
    auto engine = makeEngine();
    sink.listenTo(*engine);
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    const auto opened = openStream(*engine, "127.0.0.1");
    ASSERT_FALSE(opened.error);
    peer::UdpSender sender;
    // Sends from another loopback address, so its datagrams do not come from the scanner's host.
    peer::UdpSender stranger("127.0.0.2");

    // Three records in one datagram share one time.
    sender.send("127.0.0.1", opened.port, peer::pack({single(1), single(2), single(3)}));
    ASSERT_TRUE(sink.waitForImages(3));
    {
        const std::lock_guard<std::mutex> lock(sink.mutex);
        // The time is taken per datagram and not per record, so the first and the third image must
        // agree.
        EXPECT_EQ(sink.images[0].time, sink.images[2].time);
        EXPECT_EQ(sink.images[2].data->size(), 16u);
    }
    // A bad magic or lengths past the datagram end the walk; the sender 127.0.0.2 is not
    // the scanner; each datagram is tested in turn, synchronised by a good one behind it.
    stranger.send("127.0.0.1", opened.port, {single(4)});
    sender.send("127.0.0.1", opened.port,
                {peer::pack({single(5), peer::withBadMagic(single(6)), single(7)})[0],
                 peer::pack({single(8), peer::withHugeLengths(single(9))})[0], single(10)});
    // Three more images are expected, 5, 8 and 10. Datagrams are handled in order, so once 10 is
    // there the bad ones ahead of it have been dealt with.
    ASSERT_TRUE(sink.waitForImages(6));
    // 4 came from the stranger, 6 has the bad magic and 9 the huge lengths. 7 is missing although
    // it is well formed, because the walk ended at 6 ahead of it in the same datagram.
    EXPECT_EQ(sink.headerIds(), (std::vector<std::uint32_t>{1, 2, 3, 5, 8, 10}));

    // A 640 x 480 frame in 60 KB records, several to a datagram where they fit.
    Bytes big(640 * 480);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The frame has 307200 bytes, so records of at most 60000 bytes means six or more. Together
    // they must give a single image, the seventh.
    sender.send("127.0.0.1", opened.port, peer::pack(peer::frameRecords({20, 1, big, 60000})));
    ASSERT_TRUE(sink.waitForImages(7));
    {
        const std::lock_guard<std::mutex> lock(sink.mutex);
        const auto& block = *sink.images.back().data;
        EXPECT_TRUE(Bytes(block.data(), block.data() + block.size()) == big);
    }

    // A new stream replaces the old: its port hears nothing more.
    const auto reopened = openStream(*engine, "127.0.0.1");
    ASSERT_FALSE(reopened.error);
    // The system may hand out the same port again. Frame 30 would then rightly reach the new
    // stream, so the check is skipped.
    if (reopened.port != opened.port) {
        sender.send("127.0.0.1", opened.port, {single(30)});
    }
    // Sent after frame 30, so its arrival marks the point at which the absence of 30 can be
    // judged.
    sender.send("127.0.0.1", reopened.port, {single(31)});
    ASSERT_TRUE(sink.waitForImages(8));
    const auto ids = sink.headerIds();
    EXPECT_EQ(ids.back(), 31u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 30u), 0);
}

TEST_F(SocketEngine, AScannerThatRepeatsOneRecordInThreeStillDeliversEveryFrame) {
    ScannerPeer scanner(peerOptions());
    scanner.setScript([](const peer::Packet& request) {
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    StreamSink sink;
    LogSink logged;
    auto engine = makeEngine();
    sink.listenTo(*engine);
    setCredentials(*engine);
    ASSERT_FALSE(connect(*engine, scanner.host(), scanner.port())->error);
    const auto opened = openStream(*engine, "127.0.0.1");
    ASSERT_FALSE(opened.error);

    // Eight frames of two streams, the last ones too: none waits for a newer frame.
    std::vector<Bytes> frames;
    std::vector<Bytes> records;
    // The frames differ in length, from 20001 to 20008 bytes, and in content, and they alternate
    // between streams 1 and 0. A record put into the wrong frame would therefore show.
    for (std::uint32_t id = 1; id <= 8; ++id) {
        frames.emplace_back(20000 + id, static_cast<std::uint8_t>(id));
        const auto mine = peer::frameRecords({id, id % 2, frames.back(), 1400});
        records.insert(records.end(), mine.begin(), mine.end());
    }
    peer::UdpSender sender;
    // All frames go out in one run with repeated records among them, and a repeat must be neither
    // counted twice towards a frame nor taken for a new one.
    sender.send("127.0.0.1", opened.port, peer::pack(peer::repeatedEvery(records, 3)));
    ASSERT_TRUE(sink.waitForImages(8));
    {
        const std::lock_guard<std::mutex> lock(sink.mutex);
        // Exactly eight: repeats that arrive after a frame is complete must not deliver it again.
        ASSERT_EQ(sink.images.size(), 8u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& block = *sink.images[i].data;
            EXPECT_EQ(sink.images[i].frameId, i + 1);
            EXPECT_TRUE(Bytes(block.data(), block.data() + block.size()) == frames[i]);
        }
    }

    // The loopback peer's demo stream with the same knob.
    {
        peer::DemoStream demo(50, 3);
        demo.start("127.0.0.1", opened.port);
        // Five images on top of the eight already there; the block's end then destroys the demo
        // stream before the images are checked.
        ASSERT_TRUE(sink.waitForImages(8 + 5));
    }
    {
        const std::lock_guard<std::mutex> lock(sink.mutex);
        for (std::size_t i = 8; i < sink.images.size(); ++i) {
            const auto& block = *sink.images[i].data;
            // The expected content is worked out again from the frame id, so it does not matter
            // which demo frames were delivered.
            EXPECT_TRUE(Bytes(block.data(), block.data() + block.size()) ==
                        peer::demoFrame(sink.images[i].frameId));
        }
    }
    // Repeats must also pass quietly, without a checksum complaint and without a record reported
    // as fitting no frame.
    EXPECT_FALSE(logged.hasPrefix("Image checksums do not match"));
    EXPECT_FALSE(logged.hasPrefix("Cannot match packet"));
}

} // namespace
} // namespace qov::driver
