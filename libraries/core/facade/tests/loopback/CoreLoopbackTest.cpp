// The controlling facade over the socket driver, against the loopback scanner.

#include "core/driver/CreateDriver.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/facade/Core.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

using comm::Command;
using driver::Error;
using driver::ErrorType;
using driver::test::Credentials;
using driver::test::patience;
using peer::Bytes;
using peer::ScannerModel;
using peer::ScannerPeer;
using namespace std::chrono_literals;

// Drives a Core built on the socket driver against a scripted ScannerPeer, checking both what its
// completions report and what reached the peer. The fixture gives the peer the model's script and
// sets the Core's private key, so a test body starts with a keyed Core that has not yet connected.
// Completions fill a promise, and await turns its future into a plain value for the test. Tests
// then connect, send requests, and look at the peer's packets through received or at the scanner's
// memory through the model.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// Takes the future by value because get() may be called only once. A wait longer than patience
// marks the test failed through a non-fatal expectation.
template <class T>
T await(std::future<T> future) {
    EXPECT_EQ(future.wait_for(patience), std::future_status::ready);
    return future.get();
}

/// A timing record with `nanoseconds` at offset 0, `seconds` at 8 and the flag byte at 17.
Bytes timingRecord(std::uint8_t nanoseconds, std::uint8_t seconds, std::uint8_t flagByte) {
    // The timing test gets two records from 85 bytes and none from 39, which fits a record of 40
    // bytes.
    Bytes record(40, 0);
    // The low byte of a little-endian number whose next byte is fixed at 0x01: 0xf4 gives 500, and
    // 0 gives 256.
    record[0] = nanoseconds;
    record[1] = 0x01; // 500 = 0x1f4
    record[8] = seconds;
    record[17] = flagByte;
    return record;
}

class CoreLoopback : public ::testing::Test {
protected:
    CoreLoopback() : peer(options()) {
        peer.setScript(model.script());
        core = std::make_unique<Core>(createDriver(0), &noFrameSize);
        const auto& credentials = Credentials::get();
        std::promise<boost::optional<Error>> keyed;
        // Captured by reference below, which holds because the constructor awaits the completion
        // before this promise goes out of scope.
        core->setPrivateKey(credentials.key, credentials.certificate, credentials.passPhrase,
                            [&](const boost::optional<Error>& error) { keyed.set_value(error); });
        EXPECT_FALSE(await(keyed.get_future()));
    }

    // Static because it runs in the constructor's initializer list, before peer exists. The pin
    // comes from the same Credentials whose key and certificate the Core is given.
    static peer::Options options() {
        peer::Options o;
        o.serverPin = Credentials::get().sha256;
        return o;
    }

    // Blocks until the connect completes and returns both of its results, so callers can check the
    // error together with the bound port, which is 0 on failure.
    std::pair<boost::optional<Error>, unsigned short> connect(unsigned short port) {
        std::promise<std::pair<boost::optional<Error>, unsigned short>> done;
        core->connect(peer.host(), port, 0, 5000ms,
                      [&](const boost::optional<Error>& error, unsigned short bound) {
                          done.set_value({error, bound});
                      });
        return await(done.get_future());
    }

    // Turns a Core request into a blocking call. `call` must hand the completion on to a request
    // that runs it exactly once: a second set_value would throw, and without a first one await
    // gets no value.
    template <class Call>
    boost::optional<Error> ask(Call call) {
        std::promise<boost::optional<Error>> done;
        call([&](const boost::optional<Error>& error) { done.set_value(error); });
        return await(done.get_future());
    }

    // Counts are cumulative over a test, since reading does not use packets up: callers expect 1,
    // then 2, then 3 of the same command. Packets not marked valid are skipped before their
    // command is looked at.
    std::vector<peer::Packet> received(Command command) const {
        std::vector<peer::Packet> found;
        for (auto& packet : peer.packets()) {
            if (packet.valid && packet.message.command == command) {
                found.push_back(std::move(packet));
            }
        }
        return found;
    }

    // Members are destroyed in reverse order, so the Core goes first, while the peer it talks to
    // and the model behind the peer's script still exist.
    ScannerModel model;
    ScannerPeer peer;
    std::unique_ptr<Core> core;
};

// Follows the number of setStreamIp packets over two sessions: 1 after the connect, 2 after the
// empty address, still 2 after the disconnect and the stored group, 3 after the reconnect.
TEST_F(CoreLoopback, ConnectNamesTheStreamAddressAndAnEmptyMulticastResendsTheLocalOne) {
    const auto [error, port] = connect(peer.port());
    ASSERT_FALSE(error) << error->message;
    EXPECT_NE(port, 0);
    auto named = received(Command::setStreamIp);
    // Fatal, because named[0] below would be out of range if nothing had arrived.
    ASSERT_EQ(named.size(), 1U);
    EXPECT_EQ(named[0].payloads.at(0), ScannerModel::text("127.0.0.1"));

    // The empty multicast address sends the local one again.
    EXPECT_FALSE(ask([&](auto done) { core->setMulticastAddress("", done); }));
    named = received(Command::setStreamIp);
    ASSERT_EQ(named.size(), 2U);
    EXPECT_EQ(named[1].payloads.at(0), ScannerModel::text("127.0.0.1"));

    EXPECT_FALSE(ask([&](auto done) { core->disconnect(done); }));
    // Only stored while disconnected.
    EXPECT_FALSE(ask([&](auto done) { core->setMulticastAddress("239.255.1.2", done); }));
    EXPECT_EQ(received(Command::setStreamIp).size(), 2U);

    // The next connect names the stored group.
    const auto again = connect(peer.port());
    ASSERT_FALSE(again.first) << again.first->message;
    named = received(Command::setStreamIp);
    ASSERT_EQ(named.size(), 3U);
    EXPECT_EQ(named[2].payloads.at(0), ScannerModel::text("239.255.1.2"));
}

TEST_F(CoreLoopback, AnUnreachableHostAnswersPortZeroAndSendsNoAddress) {
    const auto [error, port] = connect(ScannerPeer::refusedPort());
    ASSERT_TRUE(error);
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(received(Command::setStreamIp).empty());
}

TEST_F(CoreLoopback, SequencerAndSoftwareUpdateReachTheScanner) {
    ASSERT_FALSE(connect(peer.port()).first);
    EXPECT_FALSE(ask([&](auto done) { core->startSequence(done); }));
    EXPECT_FALSE(ask([&](auto done) { core->stopSequence(done); }));
    const auto runs = received(Command::startStopSequencer);
    ASSERT_EQ(runs.size(), 2U);
    // ask waits for each completion, so the start (1) is sure to precede the stop (0).
    EXPECT_EQ(runs[0].payloads.at(0), Bytes{1});
    EXPECT_EQ(runs[1].payloads.at(0), Bytes{0});

    // Held by pointer so that the test can free the buffer while the transfer may still be
    // running. The fill wraps at 256, so index 20 holds 260 - 256 = 4, and a chunk shifted by
    // fewer than 256 bytes would not match.
    auto image = std::make_unique<Bytes>(50000);
    for (std::size_t i = 0; i < image->size(); ++i) {
        (*image)[i] = static_cast<std::uint8_t>(i * 13);
    }
    // Kept for the final comparison, as the image itself is gone by then.
    const Bytes sent = *image;
    std::promise<boost::optional<Error>> written;
    core->sendSoftwareUpdate(image->data(), image->size(),
                             [&](const boost::optional<Error>& error) { written.set_value(error); },
                             {});
    image.reset(); // the Core sends its own copy
    const auto error = await(written.get_future());
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(model.block(driver::Block::softwareUpdate), sent);
}

TEST_F(CoreLoopback, TimingLogsAndRawDataAreReadFromScannerMemory) {
    ASSERT_FALSE(connect(peer.port()).first);
    Bytes log85 = timingRecord(0xf4, 2, 0x02);
    const Bytes second = timingRecord(0, 1, 0x01);
    log85.insert(log85.end(), second.begin(), second.end());
    // Two records take 80 bytes; the last 5 are filler for an incomplete third one, which must not
    // be counted.
    log85.resize(85, 0x55);
    struct Case {
        Bytes log;
        int code;
        std::string message;
        std::size_t records;
    };
    // A log too short for one record is a success with no records, while an empty one is an error.
    // Code -1 stands for no error.
    const std::vector<Case> cases = {
        {log85, -1, "", 2},
        {Bytes(39, 7), -1, "", 0},
        {Bytes(), static_cast<int>(ErrorType::exception), "Missing data", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log.size());
        model.preload(driver::Block::timingLogData, c.log);
        std::promise<std::pair<boost::optional<Error>, Core::TimingLog>> read;
        core->readDebugTiming([&](const boost::optional<Error>& error, const Core::TimingLog& log) {
            read.set_value({error, log});
        });
        const auto [error, log] = await(read.get_future());
        EXPECT_EQ(error ? static_cast<int>(error->code) : -1, c.code);
        EXPECT_EQ(error ? error->message : std::string(), c.message);
        if (!error) {
            ASSERT_TRUE(log);
            ASSERT_EQ(log->size(), c.records);
            if (c.records == 2) {
                // 2 seconds and 500 nanoseconds combined: 2 * 1000000000 + 500.
                EXPECT_EQ((*log)[0].time, 2000000500);
                EXPECT_EQ((*log)[0].seconds, 2);
                // Flag byte 0x02 reads as false and 0x01 as true, so a test for any non-zero byte
                // would fail here.
                EXPECT_FALSE((*log)[0].flag);
                EXPECT_TRUE((*log)[1].flag);
            }
        }
    }

    // Compared byte for byte after the read; the values wrap, so index 9 holds 280 - 256 = 24.
    Bytes raw(100000);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(i * 31 + 1);
    }
    model.preload(driver::Block::rawData, raw);
    std::promise<std::pair<boost::optional<Error>, Core::RawBytes>> read;
    core->readRawData(raw.size(),
                      [&](const boost::optional<Error>& error, const Core::RawBytes& bytes) {
                          read.set_value({error, bytes});
                      },
                      {});
    const auto [error, bytes] = await(read.get_future());
    ASSERT_FALSE(error) << error->message;
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, raw);
}

TEST_F(CoreLoopback, DestroyingTheCoreUnderARunningTransferCompletesItOnce) {
    ASSERT_FALSE(connect(peer.port()).first);
    // The scanner stops acknowledging chunks: the write runs until the Core goes.
    model.answerWith(Command::writeMemory,
                     [](const peer::Packet&) { return std::vector<Bytes>(); });
    std::vector<std::uint8_t> image(200000, 3);
    std::promise<boost::optional<Error>> written;
    int calls = 0;
    core->sendSoftwareUpdate(image.data(), image.size(),
                             [&](const boost::optional<Error>& error) {
                                 // Only the first call fills the promise. A second would throw
                                 // there, so it is counted instead and shows up in the final check
                                 // on calls.
                                 if (++calls == 1) {
                                     written.set_value(error);
                                 }
                             },
                             {});
    // Issued while the write is still unacknowledged, so the Core is destroyed with a further
    // request behind the transfer.
    core->setMulticastAddress("", [](const boost::optional<Error>&) {});
    core.reset();
    const auto error = await(written.get_future());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::cancelled);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace qov
