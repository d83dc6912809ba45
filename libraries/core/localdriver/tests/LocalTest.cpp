/*
 * Checks what the driver answers, on which thread and in which order, and what reaches the scanner
 * behind it. The fixture's factory keeps a raw pointer to the fake scanner that the driver owns,
 * so a test can set answers and read recorded calls. Requests that need a connection answer before
 * they return when there is none, and are checked at once; queued work runs on the driver's one
 * thread, so tests wait on an Events list or call settle() first. Results are flattened to strings
 * and compared as whole lists, which checks content, order and count together.
 */
#include "Events.h"
#include "FakeMachine.h"

#include "core/localdriver/LentSignals.h"
#include "core/localdriver/Local.h"
#include "core/log/Hub.h"
#include "core/log/Log.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace qov {
namespace {

using namespace std::chrono_literals;
using driver::Block;
using driver::Error;
using test::Events;
using test::FakeMachine;

// Gives "ok" for no error, otherwise code, space and message. A refusal for want of a connection
// has code 0 and no message and so reads "0 ", while a scanner's plain false reads "1 ".
std::string describe(const boost::optional<Error>& error) {
    return error ? std::to_string(static_cast<int>(error->code)) + " " + error->message : "ok";
}

class LocalDriver : public ::testing::Test {
protected:
    LocalDriver() { make(); }

    void make() {
        // Destroys the previous driver, and with it its scanner, before the next one is made.
        // Assigning directly would build the new pair while the old one was still alive.
        driver.reset();
        driver = std::make_unique<driver::Local>([this](driver::LentSignals& lent) {
            auto owned = std::make_unique<FakeMachine>(lent);
            // The driver takes ownership. The raw pointer is valid only as long as the driver
            // lives and must not be used after driver.reset().
            machine = owned.get();
            return std::unique_ptr<IMachine>(std::move(owned));
        });
    }

    // The list is captured by reference and must outlive the request. The tag, copied into the
    // callback, tells answers apart when several requests share one list.
    driver::Done record(Events& into, std::string tag = "") {
        return
            [&into, tag](const boost::optional<Error>& error) { into.add(tag + describe(error)); };
    }

    /// Waits until every work posted so far has run (the driver's thread is one queue).
    void settle() {
        // A log filter request suits this purpose: it answers without a connection, makes no call
        // on the scanner, and an empty list of levels leaves the levels asked for earlier in
        // place.
        Events done;
        driver->setLogFilters({}, record(done));
        ASSERT_TRUE(done.waitFor(1));
    }

    void connectTo(const std::string& host) {
        Events answer;
        driver->connect(host, 1, 0, 1s,
                        [&answer](const boost::optional<Error>& error, const std::string& text) {
                            answer.add(describe(error) + " " + text);
                        });
        ASSERT_TRUE(answer.waitFor(1));
        // The answer is the same for an empty host, so passing this check does not prove that the
        // driver is connected.
        ASSERT_EQ(answer.all().front(), "ok localhost");
    }

    // Compares whole names, so calls recorded with an argument are found only by their full text.
    std::vector<std::string> machineCalls(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& call : machine->calls()) {
            if (call == name) {
                found.push_back(call);
            }
        }
        return found;
    }

    FakeMachine* machine = nullptr;
    std::unique_ptr<driver::Local> driver;
};

// Each request that needs a connection, with what it answers when there is none.
struct ClosedCase {
    const char* name;
    std::function<void(driver::Local&, Events&)> call;
    // The answer's code and message, followed directly by the value that the callback received, if
    // it takes one.
    const char* answer;
};

TEST_F(LocalDriver, WithoutAConnectionRequestsAnswerPortClosedBeforeReturning) {
    // Only the error part. With status, "0 " followed by a battery level of 0 gives the expected
    // "0 0".
    const auto code0 = [](const boost::optional<Error>& error) { return describe(error); };
    const std::vector<ClosedCase> cases = {
        {"status",
         [&](driver::Local& d, Events& e) {
             d.getStatus([&](auto& error, const StatusInfo& s) {
                 e.add(code0(error) + std::to_string(s.batteryPercent));
             });
         },
         "0 0"},
        {"probe", [&](driver::Local& d, Events& e) { d.getProbeInfo(record(e)); }, "0 "},
        {"streams", [&](driver::Local& d, Events& e) { d.getImageInfo(record(e)); }, "0 "},
        {"multicast",
         [&](driver::Local& d, Events& e) {
             d.getMulticastInfo("1.2.3.4", [&](auto& error, unsigned short port) {
                 e.add(code0(error) + std::to_string(port));
             });
         },
         "0 0"},
        {"write",
         [&](driver::Local& d, Events& e) {
             const unsigned char bytes[4] = {1, 2, 3, 4};
             auto cancel =
                 d.writeToZynqMemory(Block::tgcMemory, 0, bytes, 4, record(e),
                                     [&](int p) { e.add("progress " + std::to_string(p)); });
             // Cancelling after the refusal must not produce a second answer. The expected list
             // holds just "0 ", so a progress report would fail the case as well.
             cancel();
         },
         "0 "},
        {"read",
         [&](driver::Local& d, Events& e) {
             auto cancel = d.readFromZynqMemory(
                 Block::tgcMemory, 0, 4,
                 [&](auto& error, const unsigned char* data, unsigned long size) {
                     // A refused read hands over a null pointer and size 0, hence "0 null0".
                     e.add(code0(error) + (data ? "data" : "null") + std::to_string(size));
                 },
                 [&](int p) { e.add("progress " + std::to_string(p)); });
             cancel();
         },
         "0 null0"},
        {"block size",
         [&](driver::Local& d, Events& e) {
             d.getBlockSize(Block::tgcMemory, [&](auto& error, unsigned int size) {
                 e.add(code0(error) + std::to_string(size));
             });
         },
         "0 0"},
        {"update",
         [&](driver::Local& d, Events& e) {
             // The callback gets a response value along with the error, and the expected text pins
             // which one; the code in front is what marks the refusal.
             d.requestSoftwareUpdate({1}, [&](auto& error, comm::SwUpdateResp r) {
                 e.add(code0(error) + enums::toString(r));
             });
         },
         "0 probe already has latest"},
        {"check",
         [&](driver::Local& d, Events& e) {
             d.checkSoftwareVersion({1}, {2}, [&](auto& error, comm::SwCheckResp r) {
                 e.add(code0(error) + enums::toString(r));
             });
         },
         "0 different"},
        {"raw data",
         [&](driver::Local& d, Events& e) {
             d.requestRawData({}, [&](auto& error, const RawDataResponseInfo& r) {
                 e.add(code0(error) + std::to_string(r.size));
             });
         },
         "0 0"},
        {"user function",
         [&](driver::Local& d, Events& e) {
             d.runUserFunction(driver::UserFunction::freeze, [&](auto& error, bool r) {
                 e.add(code0(error) + (r ? "true" : "false"));
             });
         },
         "0 false"},
        {"run", [&](driver::Local& d, Events& e) { d.runStopSequence(true, record(e)); }, "0 "},
        {"ping", [&](driver::Local& d, Events& e) { d.ping("x", record(e)); }, "0 "},
        {"scroll", [&](driver::Local& d, Events& e) { d.scrollCine(3, record(e)); }, "0 "},
        {"vibro", [&](driver::Local& d, Events& e) { d.sendVibroParameter(record(e)); }, "0 "},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, since all cases share the same check.
        SCOPED_TRACE(c.name);
        Events answers;
        c.call(*driver, answers);
        // Deliberately read without waiting: an answer that came later from the driver's thread
        // would be missing here and fail the test.
        EXPECT_EQ(answers.all(), std::vector<std::string>{c.answer});
    }
    // Anything that a refused request had queued would have run by the end of this, so the empty
    // call list proves that nothing got through to the scanner.
    settle();
    EXPECT_EQ(machine->calls(), std::vector<std::string>{});
}

TEST_F(LocalDriver, ConnectAnswersLocalhostAndOnlyAHostTextConnects) {
    connectTo("");
    Events answers;
    driver->getStatus([&](auto& error, const StatusInfo&) { answers.add(describe(error)); });
    // The empty host left the driver unconnected although connecting answered "ok", so the status
    // request is refused on the spot.
    EXPECT_EQ(answers.all(), std::vector<std::string>{"0 "});

    connectTo("10.0.0.7");
    machine->status.batteryPercent = 57;
    // Compared inside the callback to show that a connected request is answered on the driver's
    // thread and not on the caller's.
    const auto caller = std::this_thread::get_id();
    driver->getStatus([&](auto& error, const StatusInfo& status) {
        answers.add(describe(error) + " " + std::to_string(status.batteryPercent) +
                    (std::this_thread::get_id() == caller ? " caller" : " driver"));
    });
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.all().back(), "ok 57 driver");

    driver->disconnect(record(answers));
    // The disconnect has to be answered first. Only then is the next request sure to be refused at
    // once, so that its "0 " can be read without waiting.
    ASSERT_TRUE(answers.waitFor(3));
    driver->getImageInfo(record(answers));
    EXPECT_EQ(answers.all(), (std::vector<std::string>{"0 ", "ok 57 driver", "ok", "0 "}));

    // Credentials are not used and are accepted at once.
    driver->setPrivateKey("", "", "", record(answers));
    EXPECT_EQ(answers.all().back(), "ok");
}

TEST_F(LocalDriver, ProbeAndStreamListArriveBeforeTheirAnswersOrNotAtAll) {
    connectTo("scanner");
    Events events;
    driver->probeInfoSignal().connect([&](const std::shared_ptr<const Probe>& probe) {
        events.add(probe ? "probe" : "null probe");
    });
    driver->imageInfoSignal().connect([&](const std::shared_ptr<const StreamList>& list) {
        events.add("streams " + std::to_string(list->streams.size()));
    });
    driver->getProbeInfo(record(events));
    driver->getImageInfo(record(events));
    ASSERT_TRUE(events.waitFor(2));
    // Had a failed request emitted its signal, a line for it would stand ahead of that request's
    // answer.
    EXPECT_EQ(events.all(), (std::vector<std::string>{"1 Scanner not initialized",
                                                      "1 Image info not initialized"}));

    // Both earlier answers have arrived, so no request is reading these fields while they change.
    machine->probe = Probe();
    machine->streams.streams.resize(2);
    driver->getProbeInfo(record(events));
    driver->getImageInfo(record(events));
    // Two old answers plus a signal and an answer for each of the two new requests make six.
    ASSERT_TRUE(events.waitFor(6));
    EXPECT_EQ(events.all(),
              (std::vector<std::string>{"1 Scanner not initialized", "1 Image info not initialized",
                                        "probe", "ok", "streams 2", "ok"}));
}

TEST_F(LocalDriver, UploadsAnswerNotSupportedOnceAndStillLoadLoggingWhatFails) {
    Events logged;
    const log::Connection errors = log::connect(
        log::Level::error, [&](const log::Info&, const std::shared_ptr<const std::string>& text) {
            logged.add(*text);
        });
    const auto script = std::make_shared<const sequence::Script>();
    const auto sequences = std::make_shared<const sequence::Sequences>();
    const auto probe = std::make_shared<const Probe>();
    const auto gain = std::make_shared<const UserControlsCalc>();
    const auto parameters = std::make_shared<const parameter::Map>();

    // Unconnected: the load still reaches the scanner; the answer comes before returning.
    Events answers;
    driver->sendScripts(script, sequences, probe, gain, parameters, record(answers));
    EXPECT_EQ(answers.all(), std::vector<std::string>{"3 Not supported"});
    settle();
    EXPECT_EQ(machineCalls("loadScripts").size(), 1U);

    // Set after settle(), so the first load has already run without an error.
    machine->loadError = std::string("Sequence 'b' has no events");
    driver->sendScripts(script, sequences, probe, gain, parameters, record(answers));
    driver->sendScripts(script, sequences, nullptr, gain, parameters, record(answers));
    settle();
    // Neither the failed load nor the absent probe changes the answer or adds a second one; those
    // failures are visible only in the log.
    EXPECT_EQ(answers.all(), std::vector<std::string>(3, "3 Not supported"));
    // The absent probe never reaches the scanner.
    EXPECT_EQ(machineCalls("loadScripts").size(), 2U);
    ASSERT_TRUE(logged.waitFor(2));
    const auto lines = logged.all();
    // Searches for the reason inside the line, so other text around it does not matter.
    EXPECT_NE(lines[0].find("Sequence 'b' has no events"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("No probe loaded"), std::string::npos) << lines[1];
}

// Gathers what one transfer reports, with progress and completion in a single list so that their
// order can be checked. The callbacks hold `this`, so the object must stay in place until the
// transfer has ended.
class Transfer {
public:
    driver::Done done() {
        return [this](const boost::optional<Error>& error) { events.add(describe(error)); };
    }
    driver::Completion<const unsigned char*, unsigned long> read() {
        return [this](const boost::optional<Error>& error, const unsigned char* data,
                      unsigned long size) {
            if (data) {
                // Copied during the callback and before the event is added, so a test that has
                // waited for the event can compare the bytes.
                bytes.assign(data, data + size);
            }
            events.add(describe(error) + (data ? " data " : " null ") + std::to_string(size));
        };
    }
    driver::Progress progress() {
        return [this](int percent) { events.add("progress " + std::to_string(percent)); };
    }

    Events events;
    std::vector<unsigned char> bytes;
};

TEST_F(LocalDriver, AWriteIsReadBackAndItsBlockSizeAnswered) {
    connectTo("scanner");
    std::vector<unsigned char> bytes(16);
    std::iota(bytes.begin(), bytes.end(), 1);
    Transfer write;
    driver->writeToZynqMemory(Block::tgcMemory, 0, bytes.data(), bytes.size(), write.done(),
                              write.progress());
    bytes.assign(16, 0); // the driver works on its own copy
    ASSERT_TRUE(write.events.waitFor(3));
    EXPECT_EQ(write.events.all(), (std::vector<std::string>{"progress 0", "progress 100", "ok"}));

    Transfer read;
    driver->readFromZynqMemory(Block::tgcMemory, 0, 16, read.read(), read.progress());
    ASSERT_TRUE(read.events.waitFor(3));
    EXPECT_EQ(read.events.all(),
              (std::vector<std::string>{"progress 0", "progress 100", "ok data 16"}));
    // Built again from scratch, because `bytes` was overwritten with zeros after the write was
    // requested.
    std::vector<unsigned char> expected(16);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(read.bytes, expected);

    Events size;
    driver->getBlockSize(Block::tgcMemory, [&](auto& error, unsigned int n) {
        size.add(describe(error) + " " + std::to_string(n));
    });
    ASSERT_TRUE(size.waitFor(1));
    EXPECT_EQ(size.all().front(), "ok 16");

    // An empty write is not refused; it still reaches the scanner as a last chunk.
    Transfer empty;
    driver->writeToZynqMemory(Block::testVector, 0, nullptr, 0, empty.done(), empty.progress());
    ASSERT_TRUE(empty.events.waitFor(3));
    EXPECT_EQ(empty.events.all(), (std::vector<std::string>{"progress 0", "progress 100", "ok"}));
    ASSERT_FALSE(machine->writes().empty());
    EXPECT_TRUE(machine->writes().back().last);
}

TEST_F(LocalDriver, FailedTransfersNameTheBlockAndTheSignedOffset) {
    connectTo("scanner");
    struct Case {
        Block block;
        int offset;
        unsigned long size;
        const char* answer;
    };
    const Case reads[] = {
        {Block::tgcMemory, 0, 16,
         "1 Could not read 16 bytes from block tgc memory at offset 0 null 0"},
        {Block::tgcMemory, -1, 16,
         "1 Could not read 16 bytes from block tgc memory at offset -1 null 0"},
        {static_cast<Block>(99), 0, 4, "1 Could not read 4 bytes from block 99 at offset 0 null 0"},
        // A size far past the block fails before anything is allocated for it.
        {Block::rawData, 0, 1UL << 40,
         "1 Could not read 1099511627776 bytes from block raw data at offset 0 null 0"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.answer);
        Transfer read;
        driver->readFromZynqMemory(c.block, c.offset, c.size, read.read(), read.progress());
        // A failing read still reports progress 0, but goes straight to the error without progress
        // 100.
        ASSERT_TRUE(read.events.waitFor(2));
        EXPECT_EQ(read.events.all(), (std::vector<std::string>{"progress 0", c.answer}));
    }

    Transfer nothing;
    // A null pointer with a size above zero is refused before any progress is reported. Null with
    // size 0, as in the test before, is a valid empty write.
    driver->writeToZynqMemory(Block::tgcMemory, 0, nullptr, 4, nothing.done(), nothing.progress());
    ASSERT_TRUE(nothing.events.waitFor(1));
    EXPECT_EQ(nothing.events.all(), std::vector<std::string>{"1 No bytes to write"});

    // From here the scanner refuses each chunk. The message names the whole request, 16 bytes at
    // offset 5.
    machine->writeResult = false;
    const unsigned char bytes[16] = {};
    Transfer write;
    driver->writeToZynqMemory(Block::sequenceMemory, 5, bytes, 16, write.done(), write.progress());
    ASSERT_TRUE(write.events.waitFor(2));
    EXPECT_EQ(
        write.events.all(),
        (std::vector<std::string>{
            "progress 0", "1 Could not write 16 bytes to block sequence memory at offset 5"}));
}

TEST_F(LocalDriver, LongTransfersGoAsChunksAndAnswerOnce) {
    connectTo("scanner");
    std::vector<unsigned char> bytes(150000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The second term breaks the 256-byte period. With i * 7 alone, bytes 0 and 256 would both
        // be 0; with it, byte 256 becomes 1, so misplaced data is easier to notice.
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    Transfer write;
    driver->writeToZynqMemory(Block::rawData, 10, bytes.data(), bytes.size(), write.done(),
                              write.progress());
    ASSERT_TRUE(write.events.waitFor(3));
    // Three chunks go out, yet the only progress values expected are 0 and 100.
    EXPECT_EQ(write.events.all(), (std::vector<std::string>{"progress 0", "progress 100", "ok"}));
    const auto chunks = machine->writes();
    ASSERT_EQ(chunks.size(), 3U);
    // Each chunk starts where the one before it ended: 10, then 10 + 65535 = 65545, then 65545 +
    // 65535 = 131080. The last carries the remaining 150000 - 131070 = 18930 bytes.
    const int offsets[] = {10, 65545, 131080};
    const int sizes[] = {65535, 65535, 18930};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].offset, offsets[i]);
        EXPECT_EQ(chunks[i].size, sizes[i]);
        // Only the third chunk may be marked as the last.
        EXPECT_EQ(chunks[i].last, i == 2);
    }

    Transfer read;
    driver->readFromZynqMemory(Block::rawData, 10, bytes.size(), read.read(), read.progress());
    ASSERT_TRUE(read.events.waitFor(3));
    EXPECT_EQ(read.events.all(),
              (std::vector<std::string>{"progress 0", "progress 100", "ok data 150000"}));
    EXPECT_EQ(read.bytes, bytes);

    // The end of a write must stay inside the 32-bit offset range.
    Transfer beyond;
    // The offset is 2147483637, so 100 more bytes would end 90 past the largest 32-bit signed
    // value, 2147483647.
    driver->writeToZynqMemory(Block::rawData, 0x7fffffff - 10, bytes.data(), 100, beyond.done(),
                              beyond.progress());
    ASSERT_TRUE(beyond.events.waitFor(2));
    EXPECT_EQ(beyond.events.all().back(),
              "1 Could not write 100 bytes to block raw data at offset 2147483637");
}

TEST_F(LocalDriver, ACancelBeforeTheWorkAnswersAtOnceAndTheWorkDoesNothing) {
    connectTo("scanner");
    // Closed before the ping, so the ping stops inside the scanner and both transfers stay queued
    // behind it, not yet started.
    machine->closeGate();
    Events held;
    driver->ping("hold", record(held)); // keeps the driver's thread in the scanner

    const unsigned char bytes[8] = {};
    Transfer write;
    Transfer read;
    const auto cancelWrite =
        driver->writeToZynqMemory(Block::tgcMemory, 0, bytes, 8, write.done(), write.progress());
    const auto cancelRead =
        driver->readFromZynqMemory(Block::tgcMemory, 0, 8, read.read(), read.progress());
    cancelWrite();
    cancelRead();
    // Checked without waiting: the cancel itself delivers the answer, code 4 with no message.
    // There is no progress line because the work has not begun.
    EXPECT_EQ(write.events.all(), std::vector<std::string>{"4 "});
    EXPECT_EQ(read.events.all(), std::vector<std::string>{"4  null 0"});
    machine->open();
    // Lets the two cancelled pieces of work come up and run. They must then add no event and make
    // no scanner call.
    settle();
    // A second cancel, after the work has come and gone, must not answer again.
    cancelWrite();
    cancelRead();
    EXPECT_EQ(write.events.all(), std::vector<std::string>{"4 "});
    EXPECT_EQ(read.events.all(), std::vector<std::string>{"4  null 0"});
    EXPECT_EQ(machine->calls(), std::vector<std::string>{"ping hold"});

    // A cancel kept after the driver is gone still runs and changes nothing.
    driver.reset();
    cancelWrite();
}

TEST_F(LocalDriver, ATransferCompletesExactlyOnceWhateverTheRaceWithItsCancel) {
    connectTo("scanner");
    const unsigned char bytes[64] = {};
    // The cancel and the driver's thread compete for the completion and either may win, so many
    // rounds are run to meet different timings.
    for (int round = 0; round < 200; ++round) {
        // Shared with the callback, so a surplus completion would still find a live counter.
        auto completions = std::make_shared<std::atomic<int>>(0);
        const auto cancel = driver->writeToZynqMemory(
            Block::tgcMemory, 0, bytes, sizeof bytes,
            [completions](const boost::optional<Error>&) { completions->fetch_add(1); }, nullptr);
        std::thread canceller(cancel);
        canceller.join();
        // With the cancelling thread joined and the queue run past the write, neither side can
        // still complete it, so the count is final. Zero would mean that each left the answer to
        // the other, two that both gave it.
        settle();
        ASSERT_EQ(completions->load(), 1) << "round " << round;
    }
}

TEST_F(LocalDriver, SequencerAndCineRequestsEmitTheirSignalsBeforeAnswering) {
    connectTo("scanner");
    Events events;
    driver->freezeSignal().connect([&](const FreezeInfo& info) {
        events.add(std::string("freeze ") + enums::toString(info.type) +
                   (info.running ? " running" : " frozen"));
    });
    driver->cineScrollSignal().connect(
        [&](unsigned long position) { events.add("scroll " + std::to_string(position)); });
    driver->cinePlaybackSignal().connect(
        [&](const cine::Playback& playback) { events.add(playback.playing ? "play" : "pause"); });
    cine::Playback playback;
    playback.playing = true;
    playback.start = 4;

    driver->runStopSequence(true, record(events));
    driver->runStopSequence(false, record(events));
    driver->scrollCine(42, record(events));
    driver->setPlayback(playback, record(events));
    playback.playing = false; // the request keeps the copy made when it was made
    // Four requests, each with one signal followed by its answer.
    ASSERT_TRUE(events.waitFor(8));
    EXPECT_EQ(events.all(),
              (std::vector<std::string>{"freeze ignore running", "ok", "freeze ignore frozen", "ok",
                                        "scroll 42", "ok", "play", "ok"}));
    // Scrolling and playback are missing here because the driver answers them by emitting its own
    // signal, without asking the scanner.
    EXPECT_EQ(machine->calls(),
              (std::vector<std::string>{"runStopSequence(true)", "runStopSequence(false)"}));
}

TEST_F(LocalDriver, SettersReachTheScannerWithTheirValuesAndAFalseAnswerIsCodeOne) {
    connectTo("scanner");
    Events answers;
    driver->sendVibroParameter(record(answers));
    driver->sendShutdownParameter(record(answers));
    driver->requestQualityStatistics(3, 7, record(answers));
    // The first three requests must be done before setterResult changes, or they could be answered
    // with false as well.
    settle();
    machine->setterResult = false;
    driver->setImagingAllowed(true, record(answers, "imaging "));
    driver->cancelShutdown(true, record(answers, "shutdown "));
    driver->calibrateImu(inertial::CalibrationType(), record(answers, "imu "));
    ASSERT_TRUE(answers.waitFor(6));
    // A false from the scanner becomes code 1 with an empty message, so the imaging line reads
    // "imaging 1 " with a trailing space.
    EXPECT_EQ(answers.all(),
              (std::vector<std::string>{"ok", "ok", "ok", "imaging 1 ", "shutdown 1 ", "imu 1 "}));
    const auto values = machine->parameterCalls();
    // Stops the test before the two elements are indexed below.
    ASSERT_EQ(values.size(), 2U);
    // Sending either parameter reaches the scanner as one setParameters call holding a single
    // entry: the parameter's kind, the value 0.0 and no optional part.
    const parameter::Values vibro{{parameter::Value{parameter::Param::vibro, 0.0, boost::none}}};
    const parameter::Values shutdown{
        {parameter::Value{parameter::Param::shutdown, 0.0, boost::none}}};
    EXPECT_EQ(values[0], vibro);
    EXPECT_EQ(values[1], shutdown);
    EXPECT_EQ(machine->qualityArguments(), (std::vector<int>{3, 7}));
}

TEST_F(LocalDriver, SoftwareAnswersMapTheScannersVerdict) {
    connectTo("scanner");
    Events answers;
    const auto update = [&](auto& error, comm::SwUpdateResp r) {
        answers.add(describe(error) + " " + enums::toString(r));
    };
    const auto check = [&](auto& error, comm::SwCheckResp r) {
        answers.add(describe(error) + " " + enums::toString(r));
    };
    driver->requestSoftwareUpdate({1, 2}, update);
    driver->checkSoftwareVersion({1}, {2}, check);
    // Ensures that the first pair has read the old verdicts before both are flipped.
    settle();
    machine->updateMatches = true;
    machine->versionMatches = false;
    driver->requestSoftwareUpdate({1, 2}, update);
    driver->checkSoftwareVersion({1}, {2}, check);
    ASSERT_TRUE(answers.waitFor(4));
    // For an update, false from the scanner means ready and true means that it already has the
    // image. For a check, true means a match and false a difference.
    EXPECT_EQ(answers.all(),
              (std::vector<std::string>{"ok ready for software upate", "ok matches",
                                        "ok probe already has latest", "ok different"}));
}

TEST_F(LocalDriver, ForwardsEachLogRecordOnceForTheLevelsAskedUntilDestroyed) {
    const auto info = static_cast<std::size_t>(log::Level::info);
    // Other receivers in the process may already count for this level, so the test compares with
    // this starting value instead of an absolute number.
    const int before = log::detail::receiverCounts[info].load();
    Events entries;
    driver->logEntriesSignal().connect([&](const std::shared_ptr<const log::Entries>& batch) {
        for (const auto& entry : batch->entries) {
            // The batch size leads each line, so "1 info first" also shows that the record came
            // alone in its batch.
            entries.add(std::to_string(batch->entries.size()) + " " + enums::toString(entry.level) +
                        " " + entry.message);
        }
    });
    Events answers;
    driver->setLogFilters({log::Level::info}, record(answers));
    // Asking for the same level again must not add a second receiver, which would deliver each
    // record twice. The empty list that follows must not withdraw the level either.
    driver->setLogFilters({log::Level::info}, record(answers));
    driver->setLogFilters({}, record(answers));
    driver->setLogFilters({log::Level::error}, record(answers));
    ASSERT_TRUE(answers.waitFor(4));
    EXPECT_EQ(answers.all(), std::vector<std::string>(4, "ok"));
    EXPECT_EQ(log::detail::receiverCounts[info].load(), before + 1);

    QOV_LOG(info) << "first";
    QOV_LOG(warn) << "not asked for";
    QOV_LOG(error) << "second";
    // Read without waiting, so each record must have been forwarded by the time its log statement
    // ended. The warning is absent because its level was not requested.
    EXPECT_EQ(entries.all(), (std::vector<std::string>{"1 info first", "1 error second"}));

    driver.reset();
    // Destroying the driver gives back the receiver it had added, so the later record reaches
    // nobody through it.
    EXPECT_EQ(log::detail::receiverCounts[info].load(), before);
    QOV_LOG(info) << "after";
    EXPECT_EQ(entries.all().size(), 2U);
}

TEST_F(LocalDriver, AccessorsAnswerTheSignalsTheDriverEmitsOnAndFramesComeFromTheScanner) {
    // Comparing addresses shows that both sides share one signal object, so a frame that the
    // scanner emits reaches the driver's listeners directly.
    EXPECT_EQ(&driver->streamedImageSignal(), &machine->streamedImageSignal());
    // The scanner's freeze input is not the driver's freeze signal.
    EXPECT_NE(static_cast<void*>(&driver->freezeSignal()),
              static_cast<void*>(&machine->freezeSignal()));
    EXPECT_EQ(&driver->buttonSignal(), &machine->buttonSignal());
    EXPECT_EQ(&driver->testResultSignal(), &machine->testResultSignal());

    // The driver's own signals: a slot connected through each accessor hears what the driver
    // emits, and the scanner's freeze input does not reach it.
    connectTo("scanner");
    Events heard;
    driver->freezeSignal().connect([&](const FreezeInfo& info) {
        heard.add(std::string("freeze ") + (info.running ? "running" : "frozen"));
    });
    driver->logEntriesSignal().connect([&](const std::shared_ptr<const log::Entries>& batch) {
        for (const auto& entry : batch->entries) {
            // True only if the message starts with this prefix, which keeps unrelated records of
            // the process out of the list.
            if (entry.message.rfind("accessor ", 0) == 0) {
                heard.add("log " + entry.message);
            }
        }
    });
    // Fired with running set to false, while the later request says true. If it leaked through to
    // the driver's signal, "freeze frozen" would head the list.
    machine->freezeSignal()(FreezeInfo{driver::FreezeType::ignore, false});
    Events answers;
    driver->runStopSequence(true, record(answers));
    driver->setLogFilters({log::Level::warn}, record(answers));
    // The warn level must be in force before the next record is logged, or the record would be
    // missed.
    ASSERT_TRUE(answers.waitFor(2));
    QOV_LOG(warn) << "accessor heard";
    EXPECT_EQ(heard.all(), (std::vector<std::string>{"freeze running", "log accessor heard"}));
}

TEST_F(LocalDriver, DestructionAnswersQueuedAndChainedRequestsBeforeTheScannerGoes) {
    connectTo("scanner");
    Events order;
    machine->onDestroy = [&order] { order.add("machine"); };
    driver::Local* local = driver.get(); // the fixture's pointer is null once the reset began
    // The lambda calls itself through this variable, held by reference. That works because
    // driver.reset() drains the queue before the function and `order` go out of scope.
    std::function<void(int)> chain = [&](int left) {
        local->getStatus([&, left](auto& error, const StatusInfo&) {
            order.add("status " + describe(error));
            if (left > 0) {
                chain(left - 1); // queued from the driver's thread while it drains
            }
        });
    };
    machine->closeGate(); // the first status waits in the scanner until the teardown began
    // Makes three status requests in all: one from this thread, then one from each of the first
    // two answers, with `left` going from 2 to 0.
    chain(2);
    // Queued while the first status is still held, so it runs ahead of the two chained ones, which
    // are posted only once an answer has come. That is why "streams" stands second in the expected
    // order.
    driver->getImageInfo([&](auto& error) { order.add("streams " + describe(error)); });
    // A separate thread has to open the gate, because this one will be blocked in the driver's
    // destructor waiting for the held call. The pointer is copied into the thread.
    std::thread opener([gate = machine] {
        std::this_thread::sleep_for(20ms);
        gate->open();
    });
    driver.reset();
    opener.join();
    // "machine" comes last: the scanner is destroyed only after the chained requests, too, have
    // been answered.
    EXPECT_EQ(order.all(),
              (std::vector<std::string>{"status ok", "streams 1 Image info not initialized",
                                        "status ok", "status ok", "machine"}));
}

TEST_F(LocalDriver, RequestsFromTheScannersThreadDuringTeardownAreDropped) {
    // A frame slot may still call the driver while the scanner stops: after the drain such a
    // request must neither run against a scanner that is gone nor be answered.
    connectTo("scanner");
    driver::Local* local = driver.get();
    Events order;
    // Runs from the scanner's destructor while the driver is being destroyed, which is after its
    // queue has been drained. Both calls go through `local`, because the fixture's own pointer is
    // already null by then.
    machine->onDestroy = [&order, local] {
        local->getStatus([&order](auto& error, const StatusInfo&) {
            order.add("late status " + describe(error));
        });
        local->disconnect(
            [&order](auto& error) { order.add("late disconnect " + describe(error)); });
        order.add("machine");
    };
    driver.reset();
    // The driver was connected, so a refusal is not the expected outcome either: a "late" line of
    // any kind would mean that a dropped request had been answered.
    EXPECT_EQ(order.all(), std::vector<std::string>{"machine"});
}

} // namespace
} // namespace qov
