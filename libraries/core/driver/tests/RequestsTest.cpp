/*
 * Checks the single requests of the socket driver against a loopback scanner: what bytes they
 * send, how replies are matched and parsed, and which error comes out when something is wrong. A
 * test usually scripts a reply in the scanner's model, issues the request through a helper that
 * blocks until its completion, and then looks at the answer and the received packets. The script
 * must be set before the request, and it stays in force until replaced. Since the helper waits,
 * requests made through it run strictly one after another.
 */
#include "core/driver/socket/Requests.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/enums/Names.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/StreamList.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/scope_exit.hpp>

#include <gtest/gtest.h>

#include <cstring>

namespace qov::driver {
namespace {

using comm::Command;
using peer::Bytes;
using peer::ScannerModel;
using peer::ScannerPeer;

/// What a completion received.
template <class T>
struct RequestAnswer {
    boost::optional<Error> error;
    // Kept next to the error, so tests can also check which value accompanies a failure.
    T value{};
};

// Selects the form of the helper below whose completion takes an error and no value.
struct Nothing {};

/// Issues a request through `issue(completion)` and waits for its completion.
template <class T, class Issue>
RequestAnswer<T> ask(Issue issue) {
    // A promise cannot be copied. Behind a shared pointer the completion can be, and the promise
    // stays alive for a completion that runs after this function has returned.
    auto promise = std::make_shared<std::promise<RequestAnswer<T>>>();
    // Only the branch for T is compiled with the request, so a completion with the wrong number of
    // arguments does not get in the way.
    if constexpr (std::is_same_v<T, Nothing>) {
        issue([promise](const boost::optional<Error>& e) { promise->set_value({e, {}}); });
    } else {
        issue([promise](const boost::optional<Error>& e, const T& v) {
            promise->set_value({e, v});
        });
    }
    return test::await(promise->get_future());
}

// Lets a test compare messages without reading an empty optional; an unexpected success shows up
// as "no error".
std::string messageOf(const boost::optional<Error>& error) {
    return error ? error->message : "no error";
}

class Requests : public ::testing::Test {
protected:
    void SetUp() override { scanner.connect(); }
    // Reads through the engine pointer, so it must not be used once a test has reset the engine.
    Socket::Impl& impl() { return *scanner.engine; }

    test::LoopbackScanner scanner;
};

TEST_F(Requests, StatusRoundTripAndIdsInOrder) {
    StatusInfo status;
    status.frameRate = 31;
    status.hardwareVersion = enums::values<HardwareVersion>()[0];
    scanner.model.answer(Command::getStatus, {comm::toBytes(status)});
    const auto first = ask<StatusInfo>([&](auto done) { requests::getStatus(impl(), done); });
    ASSERT_FALSE(first.error) << first.error->message;
    EXPECT_EQ(first.value, status);
    ask<Nothing>([&](auto done) { requests::ping(impl(), "hello", done); });
    const auto sent = scanner.peer.packets();
    ASSERT_EQ(sent.size(), 2u);
    // Ids go up by exactly one per request. The two packets are also all that the scanner
    // recorded, so connecting left none.
    EXPECT_EQ(sent[0].message.id + 1, sent[1].message.id);
    EXPECT_EQ(sent[1].payloads, (std::vector<Bytes>{ScannerModel::text("hello")}));
}

TEST_F(Requests, ImageAndProbeDescriptionsCompleteThenEmit) {
    std::vector<std::string> order;
    std::mutex mutex;
    auto note = [&](const std::string& what) {
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(what);
    };
    impl().signals.imageInfo.connect([&](const auto&) { note("streams"); });
    impl().signals.probeInfo.connect([&](const auto&) { note("probe"); });
    // The text is captured by value, as the parameter is gone by the time the completion runs.
    auto done = [&](const std::string& what) {
        return [&, what](const boost::optional<Error>& e) {
            EXPECT_FALSE(e) << messageOf(e);
            note(what);
        };
    };
    // The engine's threads reach the objects above: they end before these go, on every way
    // out.
    BOOST_SCOPE_EXIT_ALL(this) {
        scanner.engine.reset();
    };
    // Only the last of the three requests is waited for. Replies are handled in queue order, so
    // once the status arrives the completions and signals of the first two are through.
    ask<Nothing>([&](auto finished) {
        requests::getImageInfo(impl(), done("image info done"));
        requests::getProbeInfo(impl(), done("empty probe done"));
        requests::getStatus(impl(), [finished](const boost::optional<Error>& e, const StatusInfo&) {
            finished(e);
        });
    });
    // Taken after the scope guard was set up and so released before the guard ends the engine,
    // whose callbacks may need this mutex.
    const std::lock_guard<std::mutex> lock(mutex);
    // The completion comes before the signal. An empty probe description completes without an
    // error but emits nothing, so "probe" is missing from the list.
    EXPECT_EQ(order, (std::vector<std::string>{"image info done", "streams", "empty probe done"}));
}

// These replies are deliberately misshapen: no sub-packet, one too many, a byte that is not 1, two
// bytes for a one-byte answer, and an empty sub-packet.
TEST_F(Requests, ReplyShapesAndAcknowledgements) {
    scanner.model.answer(Command::ping, {});
    scanner.model.answer(Command::cancelShutdown, {Bytes{1}, Bytes{1}});
    // A single byte has the right shape, so this is a refusal and not a parse failure. Being
    // nonzero does not make it an acknowledgement.
    scanner.model.answer(Command::setImagingAllowed, {Bytes{0x02}});
    scanner.model.answer(Command::runUserFunction, {Bytes{1, 0}});
    scanner.model.answer(Command::bufferedImagesRequest, {Bytes()});
    const auto none = ask<Nothing>([&](auto d) { requests::ping(impl(), "x", d); });
    const auto two = ask<Nothing>([&](auto d) { requests::cancelShutdown(impl(), true, d); });
    const auto refused =
        ask<Nothing>([&](auto d) { requests::setImagingAllowed(impl(), true, d); });
    const auto wide =
        ask<bool>([&](auto d) { requests::runUserFunction(impl(), UserFunction::freeze, d); });
    BufferedImageRequestInfo buffered;
    buffered.dataType = enums::values<DataType>()[0];
    const auto empty =
        ask<bool>([&](auto d) { requests::requestBufferedImages(impl(), buffered, d); });
    // Messages quote the request id, so the expected text takes it from the recorded packet. at()
    // throws if the request never arrived.
    const auto ids = [&](Command c) { return scanner.received(c).at(0).message.id; };
    EXPECT_EQ(messageOf(none.error), "Invalid message response for command ping (" +
                                         std::to_string(ids(Command::ping)) +
                                         "); contains 0 sub-packets rather than 2)");
    EXPECT_EQ(messageOf(two.error), "Invalid message response for command cancel shutdown (" +
                                        std::to_string(ids(Command::cancelShutdown)) +
                                        "); contains 2 sub-packets rather than 2)");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, ErrorType::failed);
    // A refusal is reported without an id, unlike the shape and parse errors around it.
    EXPECT_EQ(refused.error->message, "Message with command set imaging allowed failed.");
    ASSERT_TRUE(wide.error);
    EXPECT_EQ(wide.error->code, ErrorType::exception);
    EXPECT_EQ(wide.error->message,
              "Invalid message response for command run user function (" +
                  std::to_string(ids(Command::runUserFunction)) +
                  "); could not parse: Could not interpret 2 bytes as a numeric type");
    // An empty sub-packet reads as false and is no error, while an answer of two bytes is one.
    EXPECT_FALSE(empty.error);
    EXPECT_FALSE(empty.value);
}

TEST_F(Requests, PackingFailureWritesNothing) {
    const auto answer = ask<Nothing>([&](auto d) {
        // 7 has no name in the enumeration, so packing the request fails and the error reaches the
        // caller through the completion.
        requests::optimizeWifi(impl(), static_cast<connectivity::Optimization>(7), d);
    });
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, ErrorType::exception);
    EXPECT_EQ(answer.error->message, "Unrecognized Optimization: 7");
    // Works as a barrier: packets arrive in order, so anything the failed request had written
    // would be recorded before this ping is answered.
    ask<Nothing>([&](auto d) { requests::ping(impl(), "after", d); });
    EXPECT_TRUE(scanner.received(Command::optimizeWifiConfiguration).empty());
}

TEST_F(Requests, ReplyWithAnotherIdIsNotTaken) {
    scanner.model.answerWith(Command::getSizeInBytes, [](const peer::Packet& request) {
        auto other = request;
        // The stray reply goes out first with id + 1 and the value 5. Matching by arrival instead
        // of by id would return 5 and not 9.
        other.message.id += 1;
        std::uint32_t size = 5;
        Bytes bytes(4);
        std::memcpy(bytes.data(), &size, 4);
        std::uint32_t right = 9;
        Bytes rightBytes(4);
        std::memcpy(rightBytes.data(), &right, 4);
        return std::vector<Bytes>{ScannerPeer::reply(other, {bytes}),
                                  ScannerPeer::reply(request, {rightBytes})};
    });
    const auto answer =
        ask<unsigned int>([&](auto d) { requests::getBlockSize(impl(), Block::rawData, d); });
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.value, 9u);
}

TEST_F(Requests, PayloadsTravelAsTheirBytes) {
    ask<Nothing>([&](auto d) { requests::requestQualityStatistics(impl(), 3, 250, d); });
    ask<Nothing>([&](auto d) { requests::scrollCine(impl(), 0x0102030405060708ul, d); });
    ask<comm::SwCheckResp>([&](auto d) { requests::checkSoftwareVersion(impl(), {}, {1, 2}, d); });
    ask<unsigned int>([&](auto d) { requests::getBlockSize(impl(), Block::rawData, d); });
    // Each number travels as one raw byte; 250 needs all eight bits.
    EXPECT_EQ(scanner.received(Command::qualityStatistics).at(0).payloads,
              (std::vector<Bytes>{Bytes{3}, Bytes{250}}));
    // Eight bytes with the lowest first, so 0x0102030405060708 starts with 8 and ends with 1.
    EXPECT_EQ(scanner.received(Command::setCineScroll).at(0).payloads,
              (std::vector<Bytes>{Bytes{8, 7, 6, 5, 4, 3, 2, 1}}));
    // An empty argument still takes up a sub-packet, which keeps the second one in its place.
    EXPECT_EQ(scanner.received(Command::checkSoftwareVersion).at(0).payloads,
              (std::vector<Bytes>{Bytes(), Bytes{1, 2}}));
    // The block is sent by its name, not by its number.
    EXPECT_EQ(scanner.received(Command::getSizeInBytes).at(0).payloads,
              (std::vector<Bytes>{ScannerModel::text("raw data")}));
}

TEST_F(Requests, SoftwareAnswersAreValues) {
    const struct {
        std::string reply;
        // Failed parses also carry 0, the same number as "different", so the error has to be
        // looked at before the value. Matching is case-sensitive: "Matches" is rejected.
        int value;
        std::string error;
    } checks[] = {
        {"matches", 1, ""},
        {"different", 0, ""},
        {"Matches", 0,
         "could not parse: Unrecognized SwCheckResp: 'Matches'; valid values are: 'matches', "
         "'different'"},
        {"", 0, "could not parse: Could not interpret 0 bytes as a qov::comm::SwCheckResp"},
    };
    for (const auto& c : checks) {
        scanner.model.answer(Command::checkSoftwareVersion, {ScannerModel::text(c.reply)});
        const auto answer = ask<comm::SwCheckResp>(
            [&](auto d) { requests::checkSoftwareVersion(impl(), {1}, {2}, d); });
        EXPECT_EQ(static_cast<int>(answer.value), c.value) << c.reply;
        if (c.error.empty()) {
            EXPECT_FALSE(answer.error) << c.reply;
        } else {
            ASSERT_TRUE(answer.error) << c.reply;
            EXPECT_EQ(answer.error->code, ErrorType::exception);
            const auto& m = answer.error->message;
            // Compares only the end of the message, as the front holds an id that changes with
            // each request. The min keeps the start from wrapping below 0: a message of 10
            // characters against 20 expected ones is compared whole.
            EXPECT_EQ(m.substr(m.size() - std::min(m.size(), c.error.size())), c.error);
        }
    }
    // No reply is scripted here, so this is the model's own default answer.
    const auto update = ask<comm::SwUpdateResp>([&](auto d) {
        requests::requestSoftwareUpdate(impl(), {9, 9}, d);
    });
    EXPECT_FALSE(update.error);
    EXPECT_EQ(update.value, comm::SwUpdateResp::readyForSoftwareUpdate);
}

TEST_F(Requests, StreamAddressReplies) {
    // A port the test picked: bind and release it.
    std::uint16_t picked = 0;
    {
        boost::asio::io_context context;
        // Port 0 lets the system choose a free port. The socket closes at the end of the block,
        // which frees the port for the driver to bind.
        boost::asio::ip::udp::socket probe(context, {boost::asio::ip::udp::v4(), 0});
        picked = probe.local_endpoint().port();
    }
    scanner.model.answer(Command::getMulticast,
                         {ScannerModel::text("127.0.0.1\n" + std::to_string(picked))});
    const auto group =
        ask<unsigned short>([&](auto d) { requests::getMulticastInfo(impl(), "127.0.0.1", d); });
    ASSERT_FALSE(group.error) << group.error->message;
    EXPECT_EQ(group.value, picked);
    // The scanner named an address and port itself, so the driver has no need to announce one.
    EXPECT_TRUE(scanner.received(Command::setStreamIp).empty());

    // The reply must be exactly an address, a line break and a port. A trailing line break makes a
    // third part, a colon does not split, and 65536 is one above the largest port.
    const struct {
        std::string reply;
        std::string error;
    } bad[] = {
        {"127.0.0.1\n5000\n", "Cannot split 127.0.0.1\n5000\n into 2 parts"},
        {"239.1.1.1:5000", "Cannot split 239.1.1.1:5000 into 2 parts"},
        {"127.0.0.1\n65536",
         "Cannot parse port from 127.0.0.1\n65536: bad numeric conversion: positive overflow"},
    };
    for (const auto& c : bad) {
        scanner.model.answer(Command::getMulticast, {ScannerModel::text(c.reply)});
        const auto answer = ask<unsigned short>(
            [&](auto d) { requests::getMulticastInfo(impl(), "127.0.0.1", d); });
        EXPECT_EQ(messageOf(answer.error), c.error);
        EXPECT_EQ(answer.value, 0);
    }

    // An empty answer makes the driver open a port of its own and announce it to the scanner.
    scanner.model.answer(Command::getMulticast, {Bytes()});
    const auto own =
        ask<unsigned short>([&](auto d) { requests::getMulticastInfo(impl(), "127.0.0.1", d); });
    ASSERT_FALSE(own.error) << own.error->message;
    EXPECT_NE(own.value, 0);
    const auto named = scanner.received(Command::setStreamIp);
    ASSERT_EQ(named.size(), 1u);
    // The port is sent with its low byte first: 5000, which is 0x1388, becomes 0x88, 0x13.
    const Bytes port{static_cast<std::uint8_t>(own.value & 0xff),
                     static_cast<std::uint8_t>(own.value >> 8)};
    EXPECT_EQ(named[0].payloads, (std::vector<Bytes>{ScannerModel::text("127.0.0.1"), port}));

    // The empty multicast answer is still in force, so the driver again announces its own port.
    // This time the scanner refuses, and the caller gets the error with port 0.
    scanner.model.answer(Command::setStreamIp, {Bytes{0}});
    const auto refused =
        ask<unsigned short>([&](auto d) { requests::getMulticastInfo(impl(), "127.0.0.1", d); });
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, ErrorType::failed);
    EXPECT_EQ(refused.value, 0);
}

// With no inputs at all the upload ends in its completion with an error, before a script packet is
// sent.
TEST_F(Requests, ScriptUploadWithoutInputsFailsBeforeWriting) {
    const auto answer =
        ask<Nothing>([&](auto d) { requests::sendScripts(impl(), {}, {}, {}, {}, {}, d); });
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, ErrorType::exception);
    EXPECT_EQ(answer.error->message, "No script loaded");
    EXPECT_TRUE(scanner.received(Command::setScript).empty());
}

TEST(RequestsOffline, NotConnectedAnswersPortClosedWithoutAnId) {
    test::LoopbackScanner scanner;
    const auto answer = ask<StatusInfo>([&](auto d) { requests::getStatus(*scanner.engine, d); });
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, ErrorType::portClosed);
    EXPECT_EQ(answer.error->message, "");
    // The connection is checked before an id is drawn, so a request that cannot be sent leaves no
    // gap in the numbering.
    EXPECT_EQ(scanner.engine->nextRequestId.load(), 0);
}

} // namespace
} // namespace qov::driver
