// The controlling facade over the socket driver, against the loopback scanner.

#include "core/driver/CreateDriver.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/facade/Core.h"
#include "core/wire/Convert.h"
#include "core/wire/tests/ScriptSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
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

// Exercises a Core over the socket driver against a scripted ScannerPeer, from connecting and
// memory transfers to script uploads. The fixture keys the Core, and tests connect it before
// sending requests; completions arrive through promises, which await, ask and upload turn into
// values or futures. Replies come from the model's script, and a test can replace those for one
// command to refuse, delay or withhold an answer. Results are checked on both sides: the error
// handed to the completion, and the packets, memory blocks or decoded upload at the scanner.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// The future is move-only, so callers holding a named one must pass it with std::move, and it is
// spent afterwards.
template <class T>
T await(std::future<T> future) {
    EXPECT_EQ(future.wait_for(patience), std::future_status::ready);
    return future.get();
}

// Values are matched to members by position, so moving one within a brace list puts it in another
// member. The upload tests rely on this probe being accepted and on its decoded form comparing
// equal.
Probe validProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    p.capabilities = {192, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v1};
    p.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return p;
}

/// The five upload inputs; `blocks` tells uploads apart.
struct Upload {
    // Different block counts give scripts with different bytes, which lets a test tell from a
    // received packet which upload it belongs to.
    explicit Upload(int blocks = 2)
        : script(std::make_shared<const sequence::Script>(comm::testing::sampleScript(blocks, 8))) {
    }

    // The pointers themselves are not const, so a test can set one to null, while the objects
    // behind them stay unchanged and can be compared with what the scanner decoded.
    std::shared_ptr<const sequence::Script> script;
    std::shared_ptr<const sequence::Sequences> sequences =
        std::make_shared<const sequence::Sequences>(comm::testing::sampleSequences(2, 4));
    std::shared_ptr<const Probe> probe = std::make_shared<const Probe>(validProbe());
    std::shared_ptr<const UserControlsCalc> userControls =
        std::make_shared<const UserControlsCalc>(comm::testing::sampleUserControls());
    std::shared_ptr<const parameter::Map> parameters =
        std::make_shared<const parameter::Map>(parameter::Map{{"depth", "12"}, {"gain", "40"}});
};

/// A timing record with `nanoseconds` at offset 0, `seconds` at 8 and the flag byte at 17.
Bytes timingRecord(std::uint8_t nanoseconds, std::uint8_t seconds, std::uint8_t flagByte) {
    Bytes record(40, 0);
    // Together with the fixed byte after it this is little-endian: 0xf4 reads as 0x1f4, and 0
    // still reads as 0x100, not as zero.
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
        // A short upload bound, yet long enough for a held answer to be released.
        core = std::make_unique<Core>(createDriver(0), &noFrameSize, 3s);
        const auto& credentials = Credentials::get();
        // Safe to capture by reference only because await below holds the constructor until the
        // completion has run.
        std::promise<boost::optional<Error>> keyed;
        core->setPrivateKey(credentials.key, credentials.certificate, credentials.passPhrase,
                            [&](const boost::optional<Error>& error) { keyed.set_value(error); });
        EXPECT_FALSE(await(keyed.get_future()));
    }

    // Called while peer is being initialized, so it must not depend on a constructed fixture and
    // is static.
    static peer::Options options() {
        peer::Options o;
        o.serverPin = Credentials::get().sha256;
        return o;
    }

    // For connects that are expected to finish well within the 5000 ms limit; the timeout test
    // calls the Core directly to pass a shorter one.
    std::pair<boost::optional<Error>, unsigned short> connect(unsigned short port) {
        std::promise<std::pair<boost::optional<Error>, unsigned short>> done;
        core->connect(peer.host(), port, 0, 5000ms,
                      [&](const boost::optional<Error>& error, unsigned short bound) {
                          done.set_value({error, bound});
                      });
        return await(done.get_future());
    }

    // `call` receives the completion as its argument and passes it to one request, as in
    // ask([&](auto done) { core->disconnect(done); }). The promise lives on this stack frame, so
    // the completion must not run again after the first answer.
    template <class Call>
    boost::optional<Error> ask(Call call) {
        std::promise<boost::optional<Error>> done;
        call([&](const boost::optional<Error>& error) { done.set_value(error); });
        return await(done.get_future());
    }

    // Returns at once instead of waiting, so that several uploads can be under way together. The
    // completion shares ownership of the promise because it may run long after this method has
    // returned.
    std::future<boost::optional<Error>> upload(const Upload& in) {
        auto done = std::make_shared<std::promise<boost::optional<Error>>>();
        auto future = done->get_future();
        core->sendScripts(in.script, in.sequences, in.probe, in.userControls, in.parameters,
                          [done](const boost::optional<Error>& error) { done->set_value(error); });
        return future;
    }

    // Gives the matching packets in the order the peer lists them, from the start of the test on,
    // so later checks expect the earlier packets to be counted too.
    std::vector<peer::Packet> received(Command command) const {
        std::vector<peer::Packet> found;
        for (auto& packet : peer.packets()) {
            if (packet.valid && packet.message.command == command) {
                found.push_back(std::move(packet));
            }
        }
        return found;
    }

    // The order matters on destruction, which runs from the bottom up: the Core ends before the
    // peer, and the peer before the model whose script it uses.
    ScannerModel model;
    ScannerPeer peer;
    std::unique_ptr<Core> core;
};

// The address sent is the first payload of each setStreamIp packet. The count moves 1, 2, 2, 3:
// setting the group while disconnected sends nothing, and the reconnect then sends that group
// instead of 127.0.0.1.
TEST_F(CoreLoopback, ConnectNamesTheStreamAddressAndAnEmptyMulticastResendsTheLocalOne) {
    const auto [error, port] = connect(peer.port());
    ASSERT_FALSE(error) << error->message;
    EXPECT_NE(port, 0);
    auto named = received(Command::setStreamIp);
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

// The connection itself fails here, so no address request goes out; in the timeout test below the
// request does arrive and only its answer is missing.
TEST_F(CoreLoopback, AnUnreachableHostAnswersPortZeroAndSendsNoAddress) {
    const auto [error, port] = connect(ScannerPeer::refusedPort());
    ASSERT_TRUE(error);
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(received(Command::setStreamIp).empty());
}

TEST_F(CoreLoopback, AnUnansweredStreamAddressTimesTheConnectOutAndTheNextOneStartsClean) {
    // Shared and atomic because the answer function is kept by the model, which outlives this test
    // body, and reads the flag while the test changes it.
    auto silent = std::make_shared<std::atomic<bool>>(true);
    // An empty list means no reply at all. Once silent is cleared, the script of a default
    // ScannerModel answers as usual.
    model.answerWith(Command::setStreamIp,
                     [silent, usual = ScannerModel().script()](const peer::Packet& request) {
                         return *silent ? std::vector<Bytes>{} : usual(request);
                     });
    // A second answer would throw on the promise.
    auto timedOut =
        std::make_shared<std::promise<std::pair<boost::optional<Error>, unsigned short>>>();
    auto answer = timedOut->get_future();
    const auto started = std::chrono::steady_clock::now();
    core->connect(peer.host(), peer.port(), 0, 2000ms,
                  [timedOut](const boost::optional<Error>& error, unsigned short bound) {
                      timedOut->set_value({error, bound});
                  });
    // Fatal, so that a connect that never answers ends the test here instead of blocking in get()
    // below.
    ASSERT_EQ(answer.wait_for(patience), std::future_status::ready) << "the connect hangs";
    const auto took = std::chrono::steady_clock::now() - started;
    const auto [error, port] = answer.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::timeout);
    EXPECT_EQ(error->message, "Timed out after 2 seconds");
    EXPECT_EQ(port, 0);
    // The 2000 ms cover the connect as a whole, including the wait for the address answer. The
    // upper bound leaves 1.5 seconds of slack, yet a second full wait would take 4 seconds and
    // fail.
    EXPECT_GE(took, 2000ms);
    EXPECT_LT(took, 3500ms);
    EXPECT_EQ(received(Command::setStreamIp).size(), 1U);
    // Ended as a disconnect: no session takes a request, and with no local address a
    // multicast address is only kept.
    const auto pinged = ask([&](auto done) { core->ping("after", done); });
    ASSERT_TRUE(pinged);
    EXPECT_EQ(pinged->code, ErrorType::portClosed);
    EXPECT_FALSE(ask([&](auto done) { core->setMulticastAddress("", done); }));
    EXPECT_EQ(received(Command::setStreamIp).size(), 1U);

    *silent = false;
    const auto again = connect(peer.port());
    ASSERT_FALSE(again.first) << again.first->message;
    EXPECT_NE(again.second, 0);
    // One packet from the connect that timed out and one from this connect; the empty multicast
    // address in between added none.
    EXPECT_EQ(received(Command::setStreamIp).size(), 2U);
}

// Covers the two directions of control separately: the sequencer commands are checked by their
// payload at the peer, the update by the memory block it leaves in the model.
TEST_F(CoreLoopback, SequencerAndSoftwareUpdateReachTheScanner) {
    ASSERT_FALSE(connect(peer.port()).first);
    EXPECT_FALSE(ask([&](auto done) { core->startSequence(done); }));
    EXPECT_FALSE(ask([&](auto done) { core->stopSequence(done); }));
    const auto runs = received(Command::startStopSequencer);
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0].payloads.at(0), Bytes{1});
    EXPECT_EQ(runs[1].payloads.at(0), Bytes{0});

    auto image = std::make_unique<Bytes>(50000);
    for (std::size_t i = 0; i < image->size(); ++i) {
        (*image)[i] = static_cast<std::uint8_t>(i * 13);
    }
    // The reference copy must be made before the image is freed below, since the model's block is
    // compared only after the transfer has completed.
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
    // Cuts the log in the middle of a third record: 85 = 40 + 40 + 5, and the 5 bytes left over
    // must not yield a record.
    log85.resize(85, 0x55);
    struct Case {
        Bytes log;
        int code;
        std::string message;
        std::size_t records;
    };
    // Shows the three boundaries: whole records with a remainder, one byte short of a record, and
    // nothing at all. Only the last is an error.
    const std::vector<Case> cases = {
        {log85, -1, "", 2},
        {Bytes(39, 7), -1, "", 0},
        {Bytes(), static_cast<int>(ErrorType::exception), "Missing data", 0},
    };
    for (const auto& c : cases) {
        // Adds the log's length to any failure message, which tells the cases apart.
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
                // The time joins both fields: 2 * 1000000000 + 500 nanoseconds. The first record's
                // flag byte 0x02 must read as false and the second's 0x01 as true.
                EXPECT_EQ((*log)[0].time, 2000000500);
                EXPECT_EQ((*log)[0].seconds, 2);
                EXPECT_FALSE((*log)[0].flag);
                EXPECT_TRUE((*log)[1].flag);
            }
        }
    }

    Bytes raw(100000);
    // A varying pattern, so that data placed at the wrong offset is unlikely to compare equal: the
    // bytes start 1, 32, 63 and wrap at 256.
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
    // Stays alive until the test ends, so only the Core's destruction can end this transfer, not a
    // lost buffer.
    std::vector<std::uint8_t> image(200000, 3);
    std::promise<boost::optional<Error>> written;
    int calls = 0;
    core->sendSoftwareUpdate(image.data(), image.size(),
                             [&](const boost::optional<Error>& error) {
                                 // The count goes up on each call but the promise is set once, so
                                 // a repeated completion fails the last check instead of throwing
                                 // inside the callback.
                                 if (++calls == 1) {
                                     written.set_value(error);
                                 }
                             },
                             {});
    core->setMulticastAddress("", [](const boost::optional<Error>&) {});
    // Destroying the Core must itself complete the pending write, with cancelled, since the
    // scanner will not answer it.
    core.reset();
    const auto error = await(written.get_future());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::cancelled);
    EXPECT_EQ(calls, 1);
}

TEST_F(CoreLoopback, AnUploadReachesTheScannerInItsOrder) {
    ASSERT_FALSE(connect(peer.port()).first);
    const Upload in;
    const auto error = await(upload(in));
    ASSERT_FALSE(error) << error->message;

    const auto sent = received(Command::setScript);
    ASSERT_EQ(sent.size(), 1U);
    ASSERT_EQ(sent[0].payloads.size(), 5U);
    // The payload order differs from the argument order of sendScripts, which starts with script
    // and sequences: on the wire the probe and the user controls come first, then script,
    // sequences and parameters.
    EXPECT_EQ(sent[0].payloads[0], comm::toBytes(*in.probe));
    EXPECT_EQ(sent[0].payloads[1], comm::toBytes(*in.userControls));
    EXPECT_EQ(sent[0].payloads[2], comm::toBytes(*in.script));
    EXPECT_EQ(sent[0].payloads[3], comm::toBytes(*in.sequences));
    EXPECT_EQ(sent[0].payloads[4], comm::toBytes(*in.parameters));

    // Checks the other direction as well: the bytes compared above must decode back into equal
    // objects.
    const auto decoded = model.lastUpload();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->probe, *in.probe);
    EXPECT_EQ(decoded->userControls, *in.userControls);
    EXPECT_EQ(decoded->script, *in.script);
    EXPECT_EQ(decoded->sequences, *in.sequences);
    EXPECT_EQ(decoded->parameters, *in.parameters);
}

TEST_F(CoreLoopback, TheScannersAnswerIsTheUploadsOutcome) {
    ASSERT_FALSE(connect(peer.port()).first);
    // A MaybeError holding text makes the upload fail with that text as its message; the empty one
    // further down means success.
    model.answer(Command::setScript, {comm::toBytes(comm::MaybeError{std::string("bad script")})});
    auto error = await(upload(Upload()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::failed);
    EXPECT_EQ(error->message, "bad script");

    model.answer(Command::setScript, {comm::toBytes(comm::MaybeError{})});
    // The rejected upload must not keep the Core from sending the next one, hence two setScript
    // packets in the end.
    error = await(upload(Upload()));
    EXPECT_FALSE(error) << error->message;
    EXPECT_EQ(received(Command::setScript).size(), 2U);
}

TEST_F(CoreLoopback, AnUploadWaitsBehindAHeldAnswerAndANewerOneReplacesIt) {
    ASSERT_FALSE(connect(peer.port()).first);
    // The first "set script" answer is held until the test releases it; later ones decode.
    std::mutex mutex;
    // Written by the answer function and read by the test body, so both take the mutex.
    std::vector<peer::Packet> held;
    model.answerWith(Command::setScript, [&](const peer::Packet& request) {
        const std::lock_guard<std::mutex> lock(mutex);
        held.push_back(request);
        // The request is stored before this check, so the size is 1 only for the first one. It
        // gets no reply here; later ones are answered with success at once.
        if (held.size() == 1) {
            return std::vector<Bytes>();
        }
        return std::vector<Bytes>{ScannerPeer::reply(request, {comm::toBytes(comm::MaybeError{})})};
    });

    const Upload first(1);
    const Upload second(2);
    const Upload third(3);
    auto running = upload(first);
    // Makes sure the first upload is already with the scanner, so that the second has to wait
    // behind it.
    ASSERT_TRUE(peer.waitFor([&] { return received(Command::setScript).size() == 1; }));
    auto waiting = upload(second);
    // Only one upload can wait, so the third takes the place of the second, which then completes
    // as cancelled without having been sent.
    auto replacing = upload(third);

    // The waiting upload is replaced while the first is still held.
    const auto replaced = await(std::move(waiting));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->code, ErrorType::cancelled);
    // A zero wait only asks for the state: the first upload must still be open, untouched by the
    // replacement.
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(received(Command::setScript).size(), 1U);

    peer::Packet request;
    {
        // The lock covers just the copy. Answering the first upload lets the third go out, and its
        // answer function needs the same mutex.
        const std::lock_guard<std::mutex> lock(mutex);
        request = held.at(0);
    }
    // Has to come within the 3 second upload bound given to the Core in the fixture, or the first
    // upload would time out.
    peer.send(ScannerPeer::reply(request, {comm::toBytes(comm::MaybeError{})}));
    auto error = await(std::move(running));
    EXPECT_FALSE(error) << error->message;
    error = await(std::move(replacing));
    EXPECT_FALSE(error) << error->message;

    // Only the first and the third went out.
    const auto sent = received(Command::setScript);
    ASSERT_EQ(sent.size(), 2U);
    // Payload 2 is the script, whose block count of 1 or 3 identifies the upload.
    EXPECT_EQ(sent[0].payloads.at(2), comm::toBytes(*first.script));
    EXPECT_EQ(sent[1].payloads.at(2), comm::toBytes(*third.script));
}

TEST_F(CoreLoopback, AnUploadWithoutScriptAndSequencesSendsNothing) {
    ASSERT_FALSE(connect(peer.port()).first);
    Upload in;
    // The probe, user controls and parameters stay set, and the Core is connected, so the missing
    // script and sequences are the only reason left for the error.
    in.script = nullptr;
    in.sequences = nullptr;
    const auto error = await(upload(in));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::exception);
    EXPECT_EQ(error->message, "No script loaded");
    // The refusal comes from the Core itself: the scanner sees no request, and the model has no
    // upload to show.
    EXPECT_TRUE(received(Command::setScript).empty());
    EXPECT_FALSE(model.lastUpload());
}

} // namespace
} // namespace qov
