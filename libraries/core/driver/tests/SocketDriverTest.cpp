/*
 * Drives the socket driver through its public interface against a TLS peer on the loopback
 * address, and the network binder against fake platform functions. Completions arrive on the
 * driver's threads, so the tests hand each answer over through a promise and wait for it with a
 * limit. The connected test loads the credentials first, then connects, sends requests and
 * disconnects, and reads from the peer's packets which commands and ids were sent. The binder test
 * needs no connection: it swaps the SDK version and the symbol lookup, then compares the log texts
 * and the recorded calls.
 */
#include "core/driver/CreateDriver.h"
#include "core/driver/Factory.h"
#include "core/driver/NetworkBinding.h"
#include "core/driver/socket/Socket.h"
#include "core/driver/tests/Credentials.h"
#include "core/log/Hub.h"
#include "tools/peer/ScannerPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Limit for each wait on a completion; a wait that runs out is recorded as a test failure.
constexpr auto driverPatience = 5s;

// Collects the texts logged at the error and info levels while it lives. The connections are
// declared last and so destroyed first, before the mutex and the list that their callbacks use.
class Logs {
public:
    Logs() {
        for (const auto level : {log::Level::error, log::Level::info}) {
            connections.push_back(log::connect(
                level, [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    texts.push_back(*text);
                }));
        }
    }
    std::vector<std::string> take() {
        const std::lock_guard<std::mutex> lock(mutex);
        // Hands out the texts and leaves the list empty, so the next call returns only what was
        // logged in between.
        return std::exchange(texts, {});
    }
    bool has(const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex);
        // Compares whole texts; part of a message does not count as a match.
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

private:
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<log::Connection> connections;
};

// Adapts a completion with whatever result types to a future that keeps only the error. It serves
// one request: a second answer would make set_value throw, and the completion refers to this
// object, which must outlive the request.
template <class... R>
struct DriverAnswer {
    std::promise<std::pair<boost::optional<Error>, std::thread::id>> promise;
    Completion<R...> completion() {
        return [this](const boost::optional<Error>& error, R...) {
            promise.set_value({error, std::this_thread::get_id()});
        };
    }
    boost::optional<Error> get() {
        // A promise gives out its future once, so get() may be called once per object.
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(driverPatience), std::future_status::ready);
        return future.get().first;
    }
};

// Kind 0 gives the socket driver and kind 1 the null driver; the other numbers tried here, 2 and
// -1, give no driver.
TEST(CreateDriver, PicksTheDriverByKind) {
    EXPECT_FALSE(createDriver(2));
    EXPECT_FALSE(createDriver(-1));
    auto null = createDriver(1);
    ASSERT_TRUE(null);
    bool connected = false;
    // The flag is checked straight after the call without waiting, so the null driver has to
    // answer inside connect() itself.
    null->connect(
        "127.0.0.1", 1, 0, 1s,
        [&](const boost::optional<Error>& error, const std::string&) { connected = !error; });
    EXPECT_TRUE(connected);
    auto socket = createDriver(0);
    ASSERT_TRUE(socket);
    EXPECT_NE(dynamic_cast<Socket*>(socket.get()), nullptr);
}

class SocketDriver : public ::testing::Test {
protected:
    static void setCredentials(IDriver& driver) {
        const auto& c = test::Credentials::get();
        DriverAnswer<> answer;
        driver.setPrivateKey(c.key, c.certificate, c.passPhrase, answer.completion());
        ASSERT_FALSE(answer.get());
    }
    static void connect(IDriver& driver, const ScannerPeer& scanner) {
        DriverAnswer<const std::string&> answer;
        driver.connect(scanner.host(), scanner.port(), 0, 5s, answer.completion());
        ASSERT_FALSE(answer.get());
    }
};

// The request counter belongs to the driver and not to the connection: two rounds of stream
// request and disconnect must use the ids 0, 1, 2 and 3.
TEST_F(SocketDriver, RequestIdsRunOnOverDisconnectAndReconnect) {
    peer::Options options;
    options.serverPin = test::Credentials::get().sha256;
    ScannerPeer scanner(options);
    // Only the stream request gets a reply. The disconnect message gets none, and disconnect must
    // complete all the same.
    scanner.setScript([](const peer::Packet& request) {
        if (request.message.command != comm::Command::setStreamIp) {
            return std::vector<Bytes>();
        }
        return std::vector<Bytes>{ScannerPeer::reply(request, {Bytes{1}})};
    });
    Logs logs;
    auto driver = createDriver(0); // with the application's hooks: binding is logged, not done
    setCredentials(*driver);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        connect(*driver, scanner);
        std::promise<unsigned short> port;
        driver->setUDPAddress("127.0.0.1",
                              [&](const boost::optional<Error>& error, unsigned short bound) {
                                  EXPECT_FALSE(error);
                                  port.set_value(bound);
                              });
        auto future = port.get_future();
        ASSERT_EQ(future.wait_for(driverPatience), std::future_status::ready);
        // The answer names the local port that was bound, so 0 would mean that no stream was
        // opened.
        EXPECT_NE(future.get(), 0);
        DriverAnswer<> done;
        driver->disconnect(done.completion());
        EXPECT_FALSE(done.get());
    }
    ASSERT_TRUE(scanner.waitForPackets(4));
    const auto packets = scanner.packets();
    const std::vector<comm::Command> commands = {
        comm::Command::setStreamIp, comm::Command::disconnect, comm::Command::setStreamIp,
        comm::Command::disconnect};
    // In the first round the stream request has id 0 and the disconnect id 1; the second round
    // goes on with 2 and 3, so a packet's place in the list is its id.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].message.command, commands[i]);
        EXPECT_EQ(packets[i].message.id, static_cast<std::int32_t>(i));
    }
    EXPECT_TRUE(
        logs.has("Android SDK version 0 is too low to bind a socket to a particular network"));
}

// Two kinds of request on a driver that never connected. Both must be answered with the
// port-closed code and an empty message, not left waiting.
TEST_F(SocketDriver, RequestsWithoutAConnectionAnswerPortClosed) {
    auto driver = createDriver(0);
    DriverAnswer<const StatusInfo&> status;
    driver->getStatus(status.completion());
    const auto error = status.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::portClosed);
    EXPECT_EQ(error->message, "");

    DriverAnswer<unsigned short> stream; // not connected: the port is closed
    driver->setUDPAddress("127.0.0.1", stream.completion());
    const auto closed = stream.get();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, ErrorType::portClosed);
    EXPECT_EQ(closed->message, "");
}

TEST_F(SocketDriver, AMemoryCancellerCompletesOnceAlsoAfterTheDriverIsGone) {
    auto driver = createDriver(0);
    // Hold the command strand inside a callback, so the transfer's job waits behind it.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Without a connection this request is answered from the command strand, and its callback then
    // blocks there until `release` is set.
    driver->getProbeInfo([&](const boost::optional<Error>&) {
        entered.set_value();
        released.wait();
    });
    ASSERT_EQ(entered.get_future().wait_for(driverPatience), std::future_status::ready);
    std::vector<boost::optional<Error>> answers;
    std::mutex mutex;
    const unsigned char bytes[4] = {1, 2, 3, 4};
    auto cancel = driver->writeToZynqMemory(
        Block::sequenceMemory, 0, bytes, sizeof bytes,
        [&](const boost::optional<Error>& error) {
            const std::lock_guard<std::mutex> lock(mutex);
            answers.push_back(error);
        },
        [](int) {});
    // The transfer's job has not run yet, so cancelling has to answer for a job that is still
    // queued.
    cancel();
    // The strand must be freed before the driver is destroyed, since one of the driver's threads
    // still sits in the callback above and uses locals of this test.
    release.set_value();
    driver.reset();
    // The canceller outlives the driver. Calling it now must not reach into the destroyed object
    // and must not add a second answer.
    cancel();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->code, ErrorType::cancelled);
    EXPECT_EQ(answers[0]->message, "");
}

// Fakes of the platform's binding functions.
struct FakeCall {
    unsigned long long network = 0;
    int descriptor = -1;
    int calls = 0;
};
// Globals, because the binder calls these fakes through plain function pointers that have no room
// for a context.
FakeCall androidCall;
FakeCall netdCall;
int fakeReturn = 0;

int fakeAndroid(unsigned long long network, int descriptor) {
    androidCall = {network, descriptor, androidCall.calls + 1};
    // Sets errno as a failing system call does, since the binder's log text quotes the error code
    // along with the return value.
    errno = fakeReturn != 0 ? EPERM : 0;
    return fakeReturn;
}
// This function takes a 32-bit network, so the handle 0x100000005 arrives as 5.
int fakeNetd(unsigned network, int descriptor) {
    netdCall = {network, descriptor, netdCall.calls + 1};
    errno = fakeReturn != 0 ? EPERM : 0;
    return fakeReturn;
}

TEST(NetworkBinding, TakesTheFunctionOfItsSdkVersion) {
    // 0x100000005 is 4294967301 and has a bit set above the low 32, which shows whether a call got
    // the whole handle or a cut one. A 64-bit long is needed to hold it.
    const long network = static_cast<long>(0x100000005LL);
    // `opens` and `hasSymbol` are separate because a library that fails to load logs one text more
    // than a library that lacks the function.
    struct Case {
        const char* name;
        int version;
        bool opens;
        bool hasSymbol;
        int returns;
        int androidCalls;
        int netdCalls;
        unsigned long long network;
        std::vector<std::string> logs;
    };
    const std::string eperm = std::generic_category().message(EPERM);
    const Case cases[] = {
        {"SDK 20",
         20,
         true,
         true,
         0,
         0,
         0,
         0,
         {"Android SDK version 20 is too low to bind a socket to a particular network"}},
        {"SDK 22: netd with the low 32 bits",
         22,
         true,
         true,
         0,
         0,
         1,
         5,
         {"Bound socket 9 to network 4294967301 for SDK version 22"}},
        {"SDK 23: the whole handle",
         23,
         true,
         true,
         0,
         1,
         0,
         0x100000005ULL,
         {"Bound socket 9 to network 4294967301 for SDK version 23"}},
        {"missing symbol",
         23,
         true,
         false,
         0,
         0,
         0,
         0,
         {"Unable to find function to bind a socket to a particular network for SDK version "
          "23"}},
        {"library missing",
         24,
         false,
         false,
         0,
         0,
         0,
         0,
         {"Failed to dlopen libandroid.so for SDK version 24",
          "Unable to find function to bind a socket to a particular network for SDK version "
          "24"}},
        {"failing bind",
         23,
         true,
         true,
         -1,
         1,
         0,
         0x100000005ULL,
         {"Unable to bind socket 9 to network 4294967301 for SDK version 23, returned: -1, "
          "error code: " +
          std::to_string(EPERM) + " (" + eperm + ")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        androidCall = {};
        netdCall = {};
        fakeReturn = c.returns;
        std::vector<std::string> lookups;
        NetworkPlatform platform;
        platform.sdkVersion = [&] { return c.version; };
        // Stands in for loading a library and looking up a symbol. It notes each lookup and picks
        // the fake by the library's name, so asking for the wrong library shows up in the call
        // counts.
        platform.resolve = [&](const char* library, const char* symbol) {
            lookups.push_back(std::string(library) + ":" + symbol);
            Resolved resolved;
            resolved.opened = c.opens;
            if (c.opens && c.hasSymbol) {
                resolved.function = std::string(library) == "libandroid.so"
                                        ? reinterpret_cast<void*>(&fakeAndroid)
                                        : reinterpret_cast<void*>(&fakeNetd);
            }
            return resolved;
        };
        NetworkBinder binder(platform);
        Logs logs;
        binder.bind(network, 9);
        EXPECT_EQ(logs.take(), c.logs);
        EXPECT_EQ(androidCall.calls, c.androidCalls);
        EXPECT_EQ(netdCall.calls, c.netdCalls);
        // A case in which no bind function is reached has no arguments to compare.
        if (c.androidCalls + c.netdCalls != 0) {
            const auto& call = c.androidCalls != 0 ? androidCall : netdCall;
            EXPECT_EQ(call.network, c.network);
            EXPECT_EQ(call.descriptor, 9);
        }
        // Resolved once per process (here: per binder), whatever came of it.
        binder.bind(network, 9);
        // The count covers both bind calls. It is a limit and not an exact number, because a
        // version refused as too low needs no lookup.
        EXPECT_LE(lookups.size(), 1u);
    }
}

} // namespace
} // namespace qov::driver
