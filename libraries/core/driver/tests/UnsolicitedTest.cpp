/*
 * Checks how messages the scanner sends unasked become signals. Most tests take a handler from the
 * table and call it directly with a message number, a list of payloads and a SocketSignals, then
 * compare what was emitted with what was logged. A malformed message has to end as one log entry
 * and no emission. The last test sends real messages through a loopback scanner to check their
 * order and that handlers do not overlap.
 */
#include "core/driver/socket/Unsolicited.h"
#include "core/driver/socket/SocketSignals.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/enums/Names.h"
#include "core/wire/Convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace qov::driver {
namespace {

using comm::Command;
using peer::Bytes;
using peer::ScannerModel;
using Payload = std::vector<std::vector<std::uint8_t>>;

// Searches the table linearly and gives null for a command without an entry. Only the table test
// checks for null; the others call the result at once, so their commands must be in the table.
comm::UnsolicitedHandler handlerOf(Command command) {
    for (const auto& [c, handler] : unsolicitedHandlers()) {
        if (c == command) {
            return handler;
        }
    }
    return nullptr;
}

// Copies the value in the machine's own byte order, then cuts or zero-pads it to `size`. A size of
// 4 gives a payload too short for the eight-byte number that cineScroll reads.
Bytes u64(std::uint64_t value, std::size_t size = 8) {
    Bytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    bytes.resize(size);
    return bytes;
}

TEST(Unsolicited, TableHasTheThirteenMessages) {
    const auto table = unsolicitedHandlers();
    // The size together with the thirteen distinct lookups below proves that the table holds
    // exactly these commands, each once.
    EXPECT_EQ(table.size(), 13u);
    for (const auto command :
         {Command::newImageInfo, Command::newProbeInfo, Command::newLogEntries,
          Command::probeStartStop, Command::cineScroll, Command::cinePlayback,
          Command::probeAboutToPowerDown, Command::probeGrabbed, Command::debugMessage,
          Command::buttonPress, Command::resultOfCalibrationAttempt, Command::testResult,
          Command::userFunction}) {
        EXPECT_NE(handlerOf(command), nullptr) << enums::toString(command);
    }
}

TEST(Unsolicited, CineScrollReadsEmptyOrEightBytes) {
    SocketSignals signals;
    std::vector<unsigned long> seen;
    signals.cineScroll.connect([&](unsigned long v) { seen.push_back(v); });
    test::ErrorLog log;
    const auto handler = handlerOf(Command::cineScroll);
    // One packet of zero bytes is valid and reads as 0. It differs from Payload{}, which holds no
    // packet at all.
    handler(7, Payload{Bytes()}, &signals);
    handler(7, Payload{u64(0x0102030405060708ull)}, &signals);
    handler(-3, Payload{u64(5, 4)}, &signals);
    EXPECT_EQ(seen, (std::vector<unsigned long>{0, 0x0102030405060708ul}));
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0], "Could not receive additional info from scanner: Exception ocurred: "
                            "Invalid message response for command cine scroll (-3); could not "
                            "parse: Could not interpret 4 bytes as a numeric type");
}

// The packet count is checked before anything is emitted: image info needs exactly one packet,
// probe grabbed needs none. Only the probe grabbed text carries the message number, here 42.
TEST(Unsolicited, WrongPayloadCountsAreLoggedAndDropped) {
    SocketSignals signals;
    int emitted = 0;
    signals.imageInfo.connect([&](const auto&) { ++emitted; });
    signals.probeGrabbed.connect([&] { ++emitted; });
    test::ErrorLog log;
    handlerOf(Command::newImageInfo)(1, Payload{}, &signals);
    handlerOf(Command::newImageInfo)(1, Payload{Bytes(), Bytes()}, &signals);
    handlerOf(Command::probeGrabbed)(42, Payload{Bytes()}, &signals);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(log.all(),
              (std::vector<std::string>{
                  "Received 0 packets with new image info command rather than the expected 1",
                  "Received 2 packets with new image info command rather than the expected 1",
                  "Received 1 packets with probe grabbed command (42) rather than the "
                  "expected 0"}));
    // The right count does emit, which shows that the zero above came from the refusals and not
    // from a slot that was never connected.
    handlerOf(Command::probeGrabbed)(42, Payload{}, &signals);
    EXPECT_EQ(emitted, 1);
}

TEST(Unsolicited, RecordsAreParsedOrRefused) {
    SocketSignals signals;
    std::vector<std::string> texts;
    std::vector<UserFunction> functions;
    std::shared_ptr<const StreamList> streams;
    signals.debugMessage.connect([&](const std::string& t) { texts.push_back(t); });
    signals.userFunction.connect([&](const UserFunction& f) { functions.push_back(f); });
    signals.imageInfo.connect([&](const std::shared_ptr<const StreamList>& s) { streams = s; });
    test::ErrorLog log;
    // The explicit length keeps the embedded zero byte; built from the literal alone, the string
    // would end after "a".
    const std::string zeroed("a\0b", 3);
    handlerOf(Command::debugMessage)(0, Payload{Bytes(zeroed.begin(), zeroed.end())}, &signals);
    // Empty text is a valid debug message and is emitted as "", whereas the empty user function
    // below is an error.
    handlerOf(Command::debugMessage)(0, Payload{Bytes()}, &signals);
    handlerOf(Command::userFunction)(0, Payload{ScannerModel::text("freeze")}, &signals);
    handlerOf(Command::userFunction)(0, Payload{Bytes()}, &signals);
    // Names are matched by case: "freeze" is emitted, "Freeze" is refused.
    handlerOf(Command::userFunction)(0, Payload{ScannerModel::text("Freeze")}, &signals);
    handlerOf(Command::newImageInfo)(0, Payload{Bytes{1, 2}}, &signals);
    handlerOf(Command::newImageInfo)(0, Payload{comm::toBytes(StreamList{})}, &signals);
    EXPECT_EQ(texts, (std::vector<std::string>{zeroed, ""}));
    EXPECT_EQ(functions, (std::vector<UserFunction>{UserFunction::freeze}));
    ASSERT_TRUE(streams);
    EXPECT_TRUE(streams->streams.empty());
    // Errors come in call order: the empty user function, "Freeze", then the two-byte stream list.
    const auto errors = log.all();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("(0); could not parse: Could not interpret 0 bytes as a "),
              std::string::npos);
    EXPECT_NE(errors[1].find("could not parse: Unrecognized UserFunction: 'Freeze'"),
              std::string::npos);
    EXPECT_NE(errors[2].find("Could not interpret 2 bytes as a StreamList"), std::string::npos);
}

TEST(UnsolicitedLoopback, MessagesAreEmittedInArrivalOrderOneAtATime) {
    // What the handlers touch is declared before the engine's owner: the last handler is
    // still leaving `enter` when the test has seen its message.
    std::mutex mutex;
    std::vector<std::string> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    auto enter = [&](const std::string& what) {
        // fetch_add returns the count before the addition, so anything but 0 means another handler
        // is still inside.
        if (running.fetch_add(1) != 0) {
            overlapped = true;
        }
        // Staying inside for a moment makes an overlap likely to show. The lock is taken only
        // afterwards, so that it does not itself keep the handlers apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back(what);
        }
        running.fetch_sub(1);
    };
    test::LoopbackScanner scanner;
    scanner.connect();
    auto& signals = scanner.engine->signals;
    signals.debugMessage.connect([&](const std::string& t) { enter(t); });
    signals.probeGrabbed.connect([&] { enter("grabbed"); });
    signals.cineScroll.connect([&](unsigned long v) { enter(std::to_string(v)); });
    std::vector<std::string> expected;
    // Each round sends three different kinds of message, so the expected order runs across
    // signals: "m0", "grabbed", "0", "m1" and so on, 60 entries in all.
    for (int i = 0; i < 20; ++i) {
        scanner.peer.send(ScannerModel::unasked(Command::debugMessage,
                                                {ScannerModel::text("m" + std::to_string(i))}));
        scanner.peer.send(ScannerModel::unasked(Command::probeGrabbed, {}));
        scanner.peer.send(ScannerModel::unasked(Command::cineScroll, {u64(i)}));
        expected.insert(expected.end(), {"m" + std::to_string(i), "grabbed", std::to_string(i)});
    }
    EXPECT_TRUE(qov::test::waitUntil([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return order.size() >= expected.size();
    }));
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
}

} // namespace
} // namespace qov::driver
