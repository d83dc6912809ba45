// The read-only facade over the real socket driver, against the loopback scanner peer:
// connect, software check, descriptions and a streamed frame, raw data reads, destruction.

#include "core/driver/CreateDriver.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/facade/ReadOnly.h"
#include "core/facade/tests/Recorder.h"
#include "core/image/Image.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/WaitUntil.h"
#include "core/wire/Convert.h"
#include "core/wire/MaybeProbe.h"
#include "tools/peer/UdpSender.h"

#include <boost/scope_exit.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace qov {
namespace {

using comm::Command;
using driver::ErrorType;
using peer::Bytes;
using peer::ScannerModel;

using test::Outcome;
using test::outcomeOf;
using namespace std::chrono_literals;

// The facade's constructor wants a size callback; this one answers a value-initialised Size
// whatever it is given. The streamed frame's expected 4 samples per line match its stream
// description, not this answer.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// Counts whole-string matches, so a log message that gains a suffix or changes its wording counts
// as zero here.
std::size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// Sets the read-only facade, over the driver that createDriver makes, against a loopback peer
// whose replies come from `model`. Construction stops short of connecting, so a test can first
// change the model's answers or hold a command, then call connect().
class ReadOnlyLoopback : public ::testing::Test {
protected:
    // The key is set asynchronously, so the constructor waits for its callback: a test that
    // connects at once already has credentials in place, and the local recorder is still there
    // when the answer comes.
    ReadOnlyLoopback() : peer(driver::test::LoopbackScanner::peerOptions()) {
        peer.setScript(model.script());
        facade = std::make_unique<ReadOnly>(createDriver(0), &noFrameSize);
        const auto& c = driver::test::Credentials::get();
        test::Recorder<Outcome> keyed;
        facade->setPrivateKey(c.key, c.certificate, c.passPhrase,
                              [&](const auto& e) { keyed.add(outcomeOf(e)); });
        EXPECT_TRUE(keyed.waitFor(1));
        EXPECT_EQ(keyed.values(), std::vector<Outcome>{Outcome()});
    }

    // Turns the asynchronous connect into a blocking call. On success the outcome has code -1 and
    // the stream port as its value; a failed connect is expected to carry 0. With a 5 s time-out,
    // the wait lasts at most 15 s.
    Outcome connect(std::uint16_t port, std::chrono::milliseconds timeout) {
        test::Recorder<Outcome> connected;
        facade->connect(peer.host(), port, 0, timeout,
                        [&](const auto& e, unsigned short p) { connected.add(outcomeOf(e, p)); });
        // The connect's own time-out may be the answer: the wait only bounds a hang past it.
        EXPECT_TRUE(connected.waitFor(1, timeout + std::chrono::seconds(10)));
        const auto values = connected.values();
        // Code -2 stands for a callback that did not come, which keeps it apart from success (-1)
        // and lets the caller's own comparison fail with a readable message.
        return values.empty() ? Outcome{-2, "no answer", 0} : values.front();
    }

    // Counts the valid packets that carry `command`. The && binds tighter than the ?:, so an
    // invalid packet adds 0 without its command being compared.
    std::size_t received(Command command) const {
        std::size_t count = 0;
        for (const auto& p : peer.packets()) {
            count += p.valid && p.message.command == command ? 1 : 0;
        }
        return count;
    }

    /// Every later request of `command` is kept unanswered; the test answers it later.
    void hold(Command command) {
        // An empty list of replies is what leaves the request unanswered. The packet is kept
        // because a late reply has to be built from the request it answers.
        model.answerWith(command, [this](const peer::Packet& request) {
            const std::lock_guard<std::mutex> lock(heldMutex);
            held.push_back(request);
            return std::vector<Bytes>{};
        });
    }

    // Returns a copy made under the lock, so a test can inspect or poll it while the peer's script
    // goes on adding requests.
    std::vector<peer::Packet> heldRequests() {
        const std::lock_guard<std::mutex> lock(heldMutex);
        return held;
    }

    /// Sessions that ended as a requested close, and those that took the lost-connection path.
    std::size_t closedAsAsked() const { return countOf(traces.texts(), "Closing connection..."); }
    std::size_t abandoned() const { return countOf(warnings.texts(), "Abandoning connection"); }

    // Declared before the peer, which runs a script made from it: members go in reverse order, so
    // the peer is gone before the model.
    ScannerModel model;
    peer::ScannerPeer peer;
    std::mutex heldMutex;
    std::vector<peer::Packet> held;
    test::LogRecords warnings{log::Level::warn};
    test::LogRecords traces{log::Level::trace};
    test::Recorder<bool> lost;
    // Last: the driver goes first, so no signal reaches a recorder that is gone.
    std::unique_ptr<ReadOnly> facade;
};

TEST_F(ReadOnlyLoopback, ConnectAnswersTheStreamPort) {
    const Outcome answer = connect(peer.port(), std::chrono::milliseconds(5000));
    EXPECT_EQ(answer.code, -1) << answer.message;
    // This is the UDP port a scanner sends its frames to, so 0 would mean a connect that succeeded
    // without a usable stream.
    EXPECT_NE(answer.value, 0);
    EXPECT_EQ(received(Command::getMulticast), 1u);
}

TEST_F(ReadOnlyLoopback, RefusedPortAnswersAnErrorAndZeroWithoutAskingForTheStream) {
    const Outcome answer =
        connect(peer::ScannerPeer::refusedPort(), std::chrono::milliseconds(2000));
    // Any error will do here, since the test does not depend on how the system words or numbers a
    // refusal. The two counts below show that the fixture's own peer was not contacted instead.
    EXPECT_NE(answer.code, -1);
    EXPECT_EQ(answer.value, 0);
    EXPECT_EQ(peer.connections(), 0u);
    EXPECT_EQ(received(Command::getMulticast), 0u);
}

TEST_F(ReadOnlyLoopback, PeerSilentAfterTheHandshakeTimesOutInTime) {
    // Must come before the connect, which sends this request itself once the handshake is done.
    hold(Command::getMulticast);
    // Long enough for the handshake on a loaded machine, so that the time-out that answers
    // is the one of the unanswered request after it; the fixture's wait bounds a hang.
    const Outcome answer = connect(peer.port(), std::chrono::seconds(5));
    EXPECT_EQ(answer,
              (Outcome{static_cast<int>(ErrorType::timeout), "Timed out after 5 seconds", 0}));
    // One handshake and one held request together place the time-out after the handshake; a
    // connect stuck earlier could give the same error text.
    EXPECT_EQ(peer.handshakes(), 1u);
    EXPECT_EQ(heldRequests().size(), 1u);
}

/// How the scanner ends a connection whose connect timed out.
struct ScannerEnd {
    const char* name;
    // A pointer to member function, so each parameter can pick a different way of ending the
    // connection on the fixture's own peer.
    void (peer::ScannerPeer::*end)();
};

class TimedOutConnect : public ReadOnlyLoopback,
                        public ::testing::WithParamInterface<ScannerEnd> {};

// Runs one facade through two connects. The first times out because the stream request goes
// unanswered, and its session is then ended from the scanner's side. That late end must be logged
// as a requested close, raise no loss signal and leave the second connect's session alone.
TEST_P(TimedOutConnect, LetsItsSessionGoAsARequestedCloseAndTheNextConnectStays) {
    // Shared ownership, because the model keeps the answering lambda beyond this test body;
    // atomic, because the test flips it while the peer may be reading it.
    auto silent = std::make_shared<std::atomic<bool>>(true);
    // The usual reply comes from a separate ScannerModel, as this model's own answer to the
    // command is the one being replaced. Once `silent` is false, the same lambda lets the second
    // connect through.
    model.answerWith(Command::getMulticast,
                     [silent, usual = ScannerModel().script()](const peer::Packet& request) {
                         return *silent ? std::vector<Bytes>{} : usual(request);
                     });
    facade->connectionLostSignal().connect([this] { lost.add(true); });
    // Sends a plain request and waits for its outcome, which tells whether a session is there to
    // take it: portClosed without one, a default Outcome when the scanner answers.
    const auto ask = [this] {
        test::Recorder<Outcome> asked;
        facade->getProbeInfo([&](const auto& e) { asked.add(outcomeOf(e)); });
        EXPECT_TRUE(asked.waitFor(1));
        const auto values = asked.values();
        return values.empty() ? Outcome{-2, "no answer", 0} : values.front();
    };

    EXPECT_EQ(connect(peer.port(), 2s),
              (Outcome{static_cast<int>(ErrorType::timeout), "Timed out after 2 seconds", 0}));
    // Let go before the caller heard of it: no session takes a request.
    EXPECT_EQ(ask().code, static_cast<int>(ErrorType::portClosed));

    (peer.*GetParam().end)();
    // Waits for either log message, so a session that took the wrong path fails on the counts
    // below at once and not as a time-out here.
    ASSERT_TRUE(test::waitUntil([&] { return closedAsAsked() + abandoned() >= 1; }))
        << "the driver never saw the session end";
    EXPECT_EQ(closedAsAsked(), 1u);
    EXPECT_EQ(abandoned(), 0u);
    EXPECT_TRUE(lost.values().empty());

    *silent = false;
    const Outcome next = connect(peer.port(), 5s);
    ASSERT_EQ(next.code, -1) << next.message;
    EXPECT_EQ(ask(), Outcome());
    // Two connections are the timed-out one and this one. With the peer's end still open, the
    // first session's teardown did not reach the second.
    EXPECT_EQ(peer.connections(), 2u);
    EXPECT_EQ(peer.end(), peer::End::open);
    EXPECT_TRUE(lost.values().empty());
}

// The name generator's result becomes part of the test's name, so each ScannerEnd name must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ReadOnlyLoopback, TimedOutConnect,
    ::testing::Values(ScannerEnd{"ScannerResets", &peer::ScannerPeer::resetAbruptly},
                      ScannerEnd{"ScannerCloses", &peer::ScannerPeer::closeAbruptly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadOnlyLoopback, DifferentSoftwareIsAValueNotAnError) {
    ASSERT_EQ(connect(peer.port(), std::chrono::milliseconds(5000)).code, -1);
    model.answer(Command::checkSoftwareVersion, {ScannerModel::text("different")});
    test::Recorder<Outcome> checked;
    facade->checkSoftwareVersion({1, 2, 3}, {4}, [&](const auto& e, comm::SwCheckResp r) {
        checked.add(outcomeOf(e, static_cast<long>(r)));
    });
    ASSERT_TRUE(checked.waitFor(1));
    // A mismatch arrives as response value 0 beside the no-error code -1. Comparing the whole
    // outcome matters, since 0 alone could also accompany a failure.
    EXPECT_EQ(checked.values(), (std::vector<Outcome>{{-1, "", 0}}));
}

// Follows the order a client needs: connect for the port, fetch the probe, fetch the streams, then
// receive a frame that refers to one of those streams.
TEST_F(ReadOnlyLoopback, DescriptionsAndAStreamedFrameReachTheSignals) {
    const Outcome connected = connect(peer.port(), std::chrono::milliseconds(5000));
    ASSERT_EQ(connected.code, -1) << connected.message;

    Probe probe;
    probe.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    probe.capabilities = {192, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v1};
    probe.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    model.answer(Command::getProbeInfo, {comm::toBytes(comm::MaybeProbe{probe})});
    StreamList list;
    StreamInfo stream;
    stream.streamId = 3;
    stream.outputInfo.type = DataType::bPreScan;
    stream.outputInfo.compression = CompressionType::none;
    // The first number is the samples per line checked on the image at the end. The product, 4 x 2
    // x 1 = 8, matches the eight bytes of the frame sent below.
    stream.outputInfo.size = {4, 2, 1};
    stream.outputInfo.samplingRate = 40.0;
    stream.outputInfo.lines = {{-1.0, 0.0, -90.0}, {1.0, 5.0, 90.0}};
    stream.inputInfo = stream.outputInfo;
    list.streams.push_back(stream);
    model.answer(Command::getImageInfo, {comm::toBytes(list)});

    test::Recorder<std::string> seen;
    test::Recorder<std::shared_ptr<const Image>> images;
    std::shared_ptr<const Probe> probeSeen;
    test::Recorder<Outcome> done;
    // The driver's threads reach the objects above: they end before these go, on every way
    // out.
    BOOST_SCOPE_EXIT_ALL(this) {
        facade.reset();
    };
    // The analyser loses track of the connection body's reference counts inside connect.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    facade->probeSignal().connect([&](const std::shared_ptr<const Probe>& p) {
        // Stored before the record is added, so the wait on `seen` also covers this pointer.
        probeSeen = p;
        seen.add("probe");
    });
    facade->streamListSignal().connect([&](const auto&) { seen.add("streams"); });
    facade->infoSignal().connect(
        [&](const auto& map) { seen.add("map " + std::to_string(map->size())); });
    facade->imageSignal().connect([&](const std::shared_ptr<const Image>& i) { images.add(i); });

    facade->getProbeInfo([&](const auto& e) { done.add(outcomeOf(e)); });
    // Waiting for the probe before the next request fixes the order of the records compared below.
    ASSERT_TRUE(seen.waitFor(1));
    facade->getImageInfo([&](const auto& e) { done.add(outcomeOf(e)); });
    // The image-info request raises two signals, the stream list and the map, so the total goes
    // from 1 to 3. The map has one entry for the one stream described, hence "map 1".
    ASSERT_TRUE(seen.waitFor(3));
    ASSERT_TRUE(done.waitFor(2));
    EXPECT_EQ(done.values(), (std::vector<Outcome>{{-1, "", 0}, {-1, "", 0}}));
    EXPECT_EQ(seen.values(), (std::vector<std::string>{"probe", "streams", "map 1"}));
    ASSERT_TRUE(probeSeen);
    EXPECT_EQ(*probeSeen, probe);

    FrameTag tag;
    tag.timestamp = 1234;
    const Bytes data{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    peer::OutgoingFrame frame;
    frame.frameId = 9;
    // Has to match the streamId in the description above, which ties the frame to its type and
    // size.
    frame.streamId = 3;
    frame.data = data;
    peer::UdpSender sender("127.0.0.1");
    // The map was announced, so the driver listens for its frames: one datagram suffices.
    sender.send("127.0.0.1", static_cast<std::uint16_t>(connected.value),
                peer::pack(peer::frameRecords(frame, tag)));
    ASSERT_TRUE(images.waitFor(1));
    const auto image = images.values().front();
    ASSERT_TRUE(image);
    // The frame's id 9 comes back as the hardware id, and the tag's timestamp 1234 as the image's
    // time.
    EXPECT_EQ(image->hardwareId(), 9u);
    EXPECT_EQ(image->streamId(), 3u);
    EXPECT_EQ(image->time(), 1234u);
    EXPECT_EQ(image->info().size.samplesPerLine, 4u);
    EXPECT_EQ(image->info().type, DataType::bPreScan);
}

TEST_F(ReadOnlyLoopback, RawDataReadsAnswerBytesOrMissingData) {
    ASSERT_EQ(connect(peer.port(), std::chrono::milliseconds(5000)).code, -1);
    const Bytes stored{1, 2, 3, 4, 5, 6};
    model.preload(driver::Block::rawData, stored);
    struct Case {
        unsigned long size;
        Outcome answer;
        std::vector<unsigned char> bytes;
    };
    // Asking for 6 bytes returns all six stored ones with value 6. Asking for 0 is an error,
    // "Missing data", with value 0 and no bytes.
    const std::vector<Case> cases{
        {6, {-1, "", 6}, {1, 2, 3, 4, 5, 6}},
        {0, {static_cast<int>(ErrorType::exception), "Missing data", 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        test::Recorder<std::pair<Outcome, std::vector<unsigned char>>> read;
        facade->readRawData(
            c.size,
            [&](const auto& e, const ReadOnly::RawBytes& bytes) {
                // The byte pointer may be null, so it is tested before use; a null one is recorded
                // as size 0 and an empty vector.
                read.add({outcomeOf(e, bytes ? static_cast<long>(bytes->size()) : 0),
                          bytes ? *bytes : std::vector<unsigned char>{}});
            },
            [](int) {});
        ASSERT_TRUE(read.waitFor(1));
        EXPECT_EQ(read.values().front().first, c.answer);
        EXPECT_EQ(read.values().front().second, c.bytes);
    }
}

// Cancels a read the scanner has already received, then lets its reply arrive anyway. The callback
// must run once, with the cancelled error, and not again for the late bytes.
TEST_F(ReadOnlyLoopback, CancelledRawDataReadCompletesOnceAndIgnoresLateData) {
    ASSERT_EQ(connect(peer.port(), std::chrono::milliseconds(5000)).code, -1);
    hold(Command::readMemory);
    test::Recorder<Outcome> read;
    std::atomic<int> calls{0};
    const driver::Canceller cancel = facade->readRawData(
        4,
        [&](const auto& e, const ReadOnly::RawBytes& bytes) {
            ++calls;
            read.add(outcomeOf(e, bytes ? static_cast<long>(bytes->size()) : 0));
        },
        [](int) {});
    // Without this wait the cancel could overtake the sending, and there would be no held request
    // to answer late.
    ASSERT_TRUE(peer.waitFor([&] { return !heldRequests().empty(); }));
    cancel();
    cancel();
    ASSERT_TRUE(read.waitFor(1));
    // The second cancel above must be harmless: it adds no further call, which the count at the
    // end confirms.
    EXPECT_EQ(read.values().front().code, static_cast<int>(ErrorType::cancelled));

    // The held reply arrives late; a request answered after it shows it has been read.
    peer.send(peer::ScannerPeer::reply(heldRequests().front(), {Bytes{9, 9, 9, 9}}));
    test::Recorder<Outcome> after;
    facade->getProbeInfo([&](const auto& e) { after.add(outcomeOf(e)); });
    ASSERT_TRUE(after.waitFor(1));
    EXPECT_EQ(after.values().front(), Outcome());
    // Checked after the later request has completed, because a second callback caused by the late
    // reply would have been counted by then.
    EXPECT_EQ(calls, 1);
}

TEST_F(ReadOnlyLoopback, DestroyedWithARequestInFlightNeverCallsIt) {
    ASSERT_EQ(connect(peer.port(), std::chrono::milliseconds(5000)).code, -1);
    hold(Command::getProbeInfo);
    std::atomic<bool> called{false};
    facade->getProbeInfo([&](const auto&) { called = true; });
    ASSERT_TRUE(peer.waitFor([&] { return !heldRequests().empty(); }));
    // Destroys the facade while the flag is still alive and the request still waits, so a callback
    // made during destruction would set the flag and fail the check that follows.
    facade.reset();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace qov
