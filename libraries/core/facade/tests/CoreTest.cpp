/*
 * Drives a Core over a scripted FakeDriver and checks what its callers are told about connects,
 * uploads, block transfers and destruction. A test first sets how the fake replies, then calls the
 * Core and compares the recorded Outcomes. A reply set to hold keeps a request open until the test
 * answers it, which puts otherwise concurrent steps in a known order. Uploads that reach the
 * driver complete on the Core's worker thread, so tests wait on a recorder before they read it,
 * while input errors arrive inside the call.
 */
#include "core/facade/Core.h"
#include "FakeDriver.h"
#include "Recorder.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qov {
namespace {

using driver::Error;
using driver::ErrorType;
using test::FakeDriver;
using namespace std::chrono_literals;

using test::Outcome;
using test::outcomeOf;

// An Outcome is compared as code, text and value. The default one equals {-1, "", 0}, where -1
// means no error. The other bare codes in the tests are ErrorType values: 0 closed port, 1
// exception, 2 timeout, 3 failed, 4 cancelled.
const Outcome success{};
const Outcome cancelled{static_cast<int>(ErrorType::cancelled), "", 0};

// Fills the Core's size callback with one that ignores its bytes; no test below depends on the
// size of a frame.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

/// The five upload inputs, all present.
struct Upload {
    // Default-constructed objects are enough, because the upload check asks whether an input is
    // there, not what it holds. A test nulls one member to reach the matching error.
    std::shared_ptr<const sequence::Script> script = std::make_shared<sequence::Script>();
    std::shared_ptr<const sequence::Sequences> sequences = std::make_shared<sequence::Sequences>();
    std::shared_ptr<const Probe> probe = std::make_shared<Probe>();
    std::shared_ptr<const UserControlsCalc> userGain = std::make_shared<UserControlsCalc>();
    std::shared_ptr<const parameter::Map> parameters =
        std::make_shared<parameter::Map>(parameter::Map{{"gain", "1"}});
};

// Gives each test a fresh Core with its own fake driver, and helpers that turn completions into
// Outcomes. The tag passed to a helper becomes the Outcome's value, which tells apart requests
// that end in the same way.
class CoreFacade : public ::testing::Test {
protected:
    // Ten seconds is far longer than these tests take, so an upload times out only where a test
    // asks for a shorter limit.
    CoreFacade() { make(10s); }

    // Replaces both the Core and its fake. Replies and errors set on the old fake are gone
    // afterwards, so a test calls this before it scripts the driver.
    void make(std::chrono::nanoseconds uploadLimit) {
        core.reset();
        auto owned = std::make_unique<FakeDriver>();
        driver = owned.get();
        core =
            std::make_unique<Core>(driver::DriverPtr(owned.release()), &noFrameSize, uploadLimit);
    }

    /// A completion that records into `into` under `tag` (the value).
    driver::Done record(test::Recorder<Outcome>& into, long tag = 0) {
        // The tag is recorded with an error too: {4, "", 2} reads as request 2, cancelled.
        return
            [&into, tag](const boost::optional<Error>& error) { into.add(outcomeOf(error, tag)); };
    }
    // Here the value is the port, so {-1, "", 4321} is a connect that succeeded and reported
    // stream port 4321.
    driver::Completion<unsigned short> recordPort(test::Recorder<Outcome>& into) {
        return [&into](const boost::optional<Error>& error, unsigned short port) {
            into.add(outcomeOf(error, port));
        };
    }

    void upload(test::Recorder<Outcome>& into, long tag, const Upload& inputs = Upload()) {
        core->sendScripts(inputs.script, inputs.sequences, inputs.probe, inputs.userGain,
                          inputs.parameters, record(into, tag));
    }

    // Counts over the fake's whole life, so the expected figure grows through a test and does not
    // restart after each step.
    std::size_t count(const std::string& request) const {
        std::size_t n = 0;
        for (const auto& name : driver->requests()) {
            n += name == request ? 1 : 0;
        }
        return n;
    }

    /// Waits until the worker has taken an upload into the driver.
    void waitForHeld(const std::string& request, std::size_t n = 1) {
        // Waiting for at least n and then asserting exactly n makes a surplus request fail the
        // check. Requests whose caller has already timed out still count while the fake holds
        // them. A failed ASSERT leaves only this helper, and the test itself goes on.
        test::waitUntil([&] { return driver->held(request) >= n; });
        ASSERT_EQ(driver->held(request), n);
    }

    // The recorders outlive the Core, whose destruction may still complete requests.
    test::Recorder<Outcome> answers;
    test::Recorder<Outcome> uploads;
    // The Core owns the driver, so this pointer is valid only until `core` is reset. Tests that
    // destroy the Core copy what they still need beforehand.
    FakeDriver* driver = nullptr;
    std::unique_ptr<Core> core;
};

// These requests are answered inside the call, which is why the values are compared without a
// wait.
TEST_F(CoreFacade, PlainRequestsReachTheDriverAndAnErrorBringsADefaultValue) {
    core->startSequence(record(answers));
    core->stopSequence(record(answers));
    core->cancelShutdown(record(answers));
    EXPECT_EQ(driver->sequencerRuns(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(driver->shutdownCancelled);

    core->getStatus([this](const boost::optional<Error>& error, const StatusInfo& status) {
        answers.add(outcomeOf(error, status.batteryPercent));
    });
    // From here getStatus fails. The status that comes with the error must be a default one, so
    // the battery reads 0 and not the 57 of the earlier answer.
    driver->setError("getStatus", Error(ErrorType::failed, "no"));
    core->getStatus([this](const boost::optional<Error>& error, const StatusInfo& status) {
        answers.add(outcomeOf(error, status.batteryPercent));
    });
    EXPECT_EQ(answers.values(),
              (std::vector<Outcome>{success, success, success, {-1, "", 57}, {3, "no", 0}}));
    // The two names of the info-map signal are one signal; driver signals are the driver's.
    EXPECT_EQ(&core->imageInfoSignal(), &core->infoMapSignal());
    EXPECT_EQ(&core->freezeSignal(), &driver->freezeSignal());
}

// The read is answered inside the call, so both cancels meet a result that is already complete.
// The single Outcome with its 3 bytes has to stay the only one.
TEST_F(CoreFacade, ALateCancellerChangesNothing) {
    driver->memory = {1, 2, 3};
    auto cancel = core->readRawData(
        3,
        [this](const boost::optional<Error>& error, const Core::RawBytes& bytes) {
            answers.add(outcomeOf(error, bytes ? static_cast<long>(bytes->size()) : -1));
        },
        {});
    cancel();
    cancel();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 3}}));
}

TEST_F(CoreFacade, ConnectNamesTheMulticastAddressElseTheLocalOne) {
    driver->localAddress = "127.0.0.5";
    driver->streamPort = 4321;
    core->connect("127.0.0.1", 9000, 0, 1s, recordPort(answers));
    ASSERT_TRUE(answers.waitFor(1));
    core->disconnect(record(answers));
    core->setMulticastAddress("239.1.2.3", record(answers));
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(driver->udpAddresses(), (std::vector<std::string>{"127.0.0.5"}))
        << "after a disconnect the address is only kept";

    // This connect sends the address kept since the disconnect, 239.1.2.3. Once connected, a new
    // address goes out at once, and an empty one falls back to the local 127.0.0.5. Neither setter
    // waits for the connect's answer, so the expected list also requires the Core to keep the
    // order of the calls.
    core->connect("127.0.0.1", 9000, 0, 1s, recordPort(answers));
    core->setMulticastAddress("239.4.5.6", record(answers));
    core->setMulticastAddress("", record(answers));
    ASSERT_TRUE(answers.waitFor(6));
    EXPECT_EQ(driver->udpAddresses(),
              (std::vector<std::string>{"127.0.0.5", "239.1.2.3", "239.4.5.6", "127.0.0.5"}));
    EXPECT_EQ(
        answers.values(),
        (std::vector<Outcome>{{-1, "", 4321}, success, success, {-1, "", 4321}, success, success}));
}

TEST_F(CoreFacade, AFailedConnectSendsNothingAndKeepsTheOldLocalAddress) {
    driver->localAddress = "127.0.0.7";
    core->connect("127.0.0.1", 9000, 0, 1s, recordPort(answers));
    ASSERT_TRUE(answers.waitFor(1));
    driver->setError("connect", Error(ErrorType::portClosed, "unreachable"));
    driver->localAddress = "127.0.0.8";
    core->connect("127.0.0.1", 9001, 0, 1s, recordPort(answers));
    core->setMulticastAddress("", record(answers));
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.values()[1], (Outcome{0, "unreachable", 0}));
    EXPECT_EQ(driver->udpAddresses(), (std::vector<std::string>{"127.0.0.7", "127.0.0.7"}));
}

TEST_F(CoreFacade, ATimedOutConnectDisconnectsUnlessANewerConnectOrADisconnectHasBegun) {
    driver->streamPort = 4321;
    // The driver's connect succeeds but the address step after it stays unanswered, so what ends
    // the attempt is the bound on the whole connect, here 300 ms.
    driver->setReply("setUDPAddress", FakeDriver::Reply::hold);
    const Outcome timedOut{static_cast<int>(ErrorType::timeout), "Timed out after 0.3 seconds", 0};
    core->connect("127.0.0.1", 9000, 0, 300ms, recordPort(answers));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.values().back(), timedOut);
    EXPECT_EQ(count("disconnect"), 1U) << "ended before its caller heard of it";

    // The older of two connects times out while the newer one waits: the newer one stays.
    core->connect("127.0.0.1", 9000, 0, 300ms, recordPort(answers));
    // Two are held because the request of the first, timed-out connect was never answered.
    waitForHeld("setUDPAddress", 2);
    // The limit of 10 s keeps this newer connect waiting while the older one's 300 ms run out. The
    // disconnect count must then still be 1, or the old time-out would have ended the newer
    // session.
    core->connect("127.0.0.1", 9000, 0, 10s, recordPort(answers));
    waitForHeld("setUDPAddress", 3);
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.values().back(), timedOut);
    EXPECT_EQ(count("disconnect"), 1U);
    // Late answers of the timed-out ones are dropped; the newer one answers.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(driver->answer("setUDPAddress"));
    }
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{timedOut, timedOut, {-1, "", 4321}}));

    // A connect that times out after a disconnect asks for no second one.
    core->connect("127.0.0.1", 9000, 0, 300ms, recordPort(answers));
    // The disconnect is answered while the connect still waits, hence success at index 3 and the
    // time-out at index 4. It also accounts for the step from 1 to 2 in the disconnect count.
    core->disconnect(record(answers));
    ASSERT_TRUE(answers.waitFor(5));
    EXPECT_EQ(answers.values()[3], success);
    EXPECT_EQ(answers.values()[4], timedOut);
    EXPECT_EQ(count("disconnect"), 2U);
}

TEST_F(CoreFacade, StreamAddressErrorsReachTheCaller) {
    driver->streamPort = 77;
    driver->setError("setUDPAddress", Error(ErrorType::exception, "Failed to open UDP session"));
    core->connect("127.0.0.1", 9000, 0, 1s, recordPort(answers));
    core->setMulticastAddress("239.1.1.1", record(answers));
    ASSERT_TRUE(answers.waitFor(2));
    // The error keeps the port the driver gave with it; the address stays set.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{1, "Failed to open UDP session", 0},
                                                      {1, "Failed to open UDP session", 0}}));
    // Both addresses reached the driver: the error in the connect's address step did not keep the
    // later setter from sending.
    EXPECT_EQ(driver->udpAddresses().size(), 2U);
}

TEST_F(CoreFacade, UploadChecksItsInputsInOrder) {
    // Yields a null pointer of the same type as its argument, so the type of each input need not
    // be spelled out.
    const auto none = [](auto pointer) { return decltype(pointer)(); };
    Upload noScriptNorSequences;
    noScriptNorSequences.script = none(noScriptNorSequences.script);
    noScriptNorSequences.sequences = none(noScriptNorSequences.sequences);
    Upload noProbe;
    noProbe.probe = none(noProbe.probe);
    Upload noGain;
    noGain.userGain = none(noGain.userGain);
    Upload noParameters;
    noParameters.parameters = none(noParameters.parameters);
    Upload noSequences;
    noSequences.sequences = none(noSequences.sequences);

    // The first case lacks two inputs, and its message shows that the script is checked before the
    // sequences. The other cases lack one input each.
    const std::vector<std::pair<Upload, std::string>> cases = {
        {noScriptNorSequences, "No script loaded"},
        {noSequences, "No sequences loaded"},
        {noProbe, "No probe loaded"},
        {noGain, "No user gain loaded"},
        {noParameters, "No parameters loaded"},
    };
    std::vector<Outcome> expected;
    for (const auto& [inputs, message] : cases) {
        upload(uploads, 0, inputs);
        expected.push_back({1, message, 0});
    }
    // Delivered inside the calls, and nothing reached the driver.
    EXPECT_EQ(uploads.values(), expected);
    EXPECT_EQ(count("sendScripts"), 0U);
}

TEST_F(CoreFacade, ANewerUploadReplacesTheWaitingOneAndRunsNext) {
    // The held first upload keeps the worker busy, so uploads 2 and 3 have to wait and the later
    // one can replace the earlier.
    driver->setReply("sendScripts", FakeDriver::Reply::hold);
    upload(uploads, 1);
    waitForHeld("sendScripts");
    upload(uploads, 2);
    upload(uploads, 3);
    // The replaced request completed inside the third call.
    EXPECT_EQ(uploads.values(), (std::vector<Outcome>{{4, "", 2}}));

    driver->answer("sendScripts");
    // Answering removed upload 1 from the held requests, so the one awaited here is upload 3.
    waitForHeld("sendScripts");
    driver->answer("sendScripts");
    ASSERT_TRUE(uploads.waitFor(3));
    EXPECT_EQ(uploads.values(), (std::vector<Outcome>{{4, "", 2}, {-1, "", 1}, {-1, "", 3}}));
    // The run posted for the replaced request found nothing: one more upload proves the
    // worker is idle and took exactly two so far.
    driver->setReply("sendScripts", FakeDriver::Reply::now);
    upload(uploads, 4);
    ASSERT_TRUE(uploads.waitFor(4));
    // Four uploads make three driver calls, for 1, 3 and 4; upload 2 was replaced before it got
    // there.
    EXPECT_EQ(count("sendScripts"), 3U);
}

TEST_F(CoreFacade, ASilentDriverTimesOutAndTheNextUploadStarts) {
    // Must come before the setReply calls, since it also replaces the fake. The 100 ms limit
    // appears as 0.1 in the expected text.
    make(100ms);
    driver->setReply("sendScripts", FakeDriver::Reply::hold);
    upload(uploads, 1);
    waitForHeld("sendScripts");
    // Applies to later requests only: upload 1 is already held and stays silent until its limit
    // passes.
    driver->setReply("sendScripts", FakeDriver::Reply::now);
    upload(uploads, 2);
    ASSERT_TRUE(uploads.waitFor(2));
    // A late answer to the timed-out upload is dropped.
    driver->answer("sendScripts");
    EXPECT_EQ(uploads.values(),
              (std::vector<Outcome>{{2, "Timeout after 0.1 seconds", 1}, {-1, "", 2}}));
}

TEST_F(CoreFacade, ADriverErrorIsTheOnlyCompletionOfAnUpload) {
    driver->setError("sendScripts",
                     Error(ErrorType::failed, "Message with command set script failed."));
    upload(uploads, 1);
    ASSERT_TRUE(uploads.waitFor(1));
    // Cleared so that the drop reply, and not the earlier error, decides how upload 2 ends.
    driver->setError("sendScripts", boost::none);
    // The fake destroys the completion without calling it. That breaks the promise
    // callDriverWaitFor waits on, which it reports as portClosed with an empty text, giving {0,
    // "", 2}.
    driver->setReply("sendScripts", FakeDriver::Reply::drop);
    upload(uploads, 2);
    ASSERT_TRUE(uploads.waitFor(2));
    driver->setReply("sendScripts", FakeDriver::Reply::now);
    upload(uploads, 3);
    ASSERT_TRUE(uploads.waitFor(3));
    // A dropped completion ends its wait at once as a closed port.
    EXPECT_EQ(uploads.values(),
              (std::vector<Outcome>{
                  {3, "Message with command set script failed.", 1}, {0, "", 2}, {-1, "", 3}}));
}

/// A 40-byte timing record.
std::vector<unsigned char> timingRecord(std::int64_t nanoseconds, std::int32_t seconds,
                                        unsigned char flagByte) {
    // Numbers are stored lowest byte first: the nanoseconds from byte 0, the seconds from byte 8
    // and four 32-bit values from byte 20. Seconds of 2 become 02 00 00 00.
    std::vector<unsigned char> record(40, 0);
    for (int i = 0; i < 8; ++i) {
        // Shifting the unsigned form gives well-defined bytes for negative input as well.
        record[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(nanoseconds) >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) {
        record[8 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(seconds) >> (8 * i));
        record[20 + i] = static_cast<unsigned char>(i == 0 ? 0xfe : 0xff); // -2
        // Byte 32 is 20 + 3 * 4, the start of the fourth value. With -2 in the first and zeros
        // between, the parsed array is {-2, 0, 0, 7}.
        record[32 + i] = static_cast<unsigned char>(i == 0 ? 7 : 0);
    }
    record[12] = 9;
    record[16] = 0xc8;
    // Directly follows the code byte 0xc8. The code is expected as plain 0xc8 although this byte
    // is not zero, so the two must not be read as one number.
    record[17] = flagByte;
    return record;
}

TEST_F(CoreFacade, TimingLogsAreReadWholeAndParsed) {
    // Flag byte 0x02 must parse as false and the 0x03 of the next record as true, so testing the
    // byte for non-zero would not do.
    auto first = timingRecord(500, 2, 0x02);
    const auto second = timingRecord(INT64_MAX, 1, 0x03);
    std::vector<unsigned char> log85 = first;
    log85.insert(log85.end(), second.begin(), second.end());
    // Two records take 80 bytes, and the 5 filler bytes start a third that never completes. The
    // parser has to leave them out and return 2 records.
    log85.resize(85, 0xaa);
    struct Case {
        std::vector<unsigned char> memory;
        Outcome expected;
    };
    // The value is the number of records, or -1 for a null list. At 39 bytes, one short of a
    // record, the list is empty but there is no error; with no data at all there is an error and
    // no list.
    const std::vector<Case> cases = {
        {log85, {-1, "", 2}},
        {std::vector<unsigned char>(first.begin(), first.begin() + 39), {-1, "", 0}},
        {{}, {1, "Missing data", -1}},
    };
    for (const auto& c : cases) {
        test::Recorder<Outcome> got;
        std::vector<log::TimingInfo> records;
        driver->memory = c.memory;
        core->readDebugTiming(
            [&](const boost::optional<Error>& error, const Core::TimingLog& list) {
                if (list) {
                    records = *list;
                }
                got.add(outcomeOf(error, list ? static_cast<long>(list->size()) : -1));
            });
        ASSERT_TRUE(got.waitFor(1));
        EXPECT_EQ(got.values(), (std::vector<Outcome>{c.expected})) << c.memory.size();
        if (records.size() == 2) {
            // 2 seconds are 2000000000 ns, and the record's own 500 ns are added to that.
            EXPECT_EQ(records[0].time, 2000000500);
            EXPECT_EQ(records[0].seconds, 2);
            EXPECT_EQ(records[0].value, 9);
            EXPECT_EQ(records[0].code, 0xc8);
            EXPECT_FALSE(records[0].flag);
            EXPECT_EQ(records[0].values, (std::array<std::int32_t, 4>{-2, 0, 0, 7}));
            EXPECT_TRUE(records[1].flag);
            // Wraps instead of overflowing.
            EXPECT_EQ(records[1].time, static_cast<std::int64_t>(
                                           static_cast<std::uint64_t>(INT64_MAX) + 1000000000ULL));
        }
    }
    // The three logs together lead to six requests, all for the timing log block.
    const std::vector<driver::Block> timing(6, driver::Block::timingLogData);
    EXPECT_EQ(driver->blocksAsked(), timing);
}

TEST_F(CoreFacade, CancellingTheTimingLogAnswersAtOnceWhileTheReadRunsOn) {
    driver->memory = timingRecord(1, 1, 0);
    driver->setReply("readFromZynqMemory", FakeDriver::Reply::hold);
    auto cancel = core->readDebugTiming(
        [this](const boost::optional<Error>& error, const Core::TimingLog& list) {
            answers.add(outcomeOf(error, list ? 1 : 0));
        });
    ASSERT_EQ(driver->held("readFromZynqMemory"), 1U);
    // This canceller completes the result and leaves the driver alone. The answer given afterwards
    // finds the result done and adds nothing.
    cancel();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{cancelled}));
    EXPECT_TRUE(driver->answer("readFromZynqMemory"));
    EXPECT_EQ(answers.values().size(), 1U);
    EXPECT_EQ(*driver->cancels, 0) << "the read itself is not cancelled";
}

TEST_F(CoreFacade, RawDataIsCopiedAndItsCancelStopsTheDriver) {
    driver->memory.resize(100000);
    for (std::size_t i = 0; i < driver->memory.size(); ++i) {
        // Cut to a byte, i * 7 runs 0, 7, 14 up to 252 and then 3, and repeats only after 256
        // bytes. A smaller shift in the copied data would therefore show.
        driver->memory[i] = static_cast<unsigned char>(i * 7);
    }
    Core::RawBytes got;
    core->readRawData(100000,
                      [&](const boost::optional<Error>& error, const Core::RawBytes& bytes) {
                          got = bytes;
                          answers.add(outcomeOf(error));
                      },
                      {});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, driver->memory);
    EXPECT_EQ(driver->blocksAsked(), (std::vector<driver::Block>{driver::Block::rawData}));

    driver->setReply("readFromZynqMemory", FakeDriver::Reply::hold);
    auto cancel =
        core->readRawData(10,
                          [this](const boost::optional<Error>& error, const Core::RawBytes&) {
                              answers.add(outcomeOf(error));
                          },
                          {});
    // Unlike the timing log's canceller, this one also stops the driver's transfer, which the
    // cancel count of 1 shows.
    cancel();
    // The return value is ignored, because the fake may no longer hold a cancelled read. In either
    // case the caller must see the cancel and nothing more.
    driver->answer("readFromZynqMemory");
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{success, cancelled}));
    EXPECT_EQ(*driver->cancels, 1);
}

TEST_F(CoreFacade, SendFileSendsTheBytesAsTheyWereAtTheCall) {
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::hold);
    auto buffer =
        std::make_unique<std::vector<unsigned char>>(std::vector<unsigned char>{1, 2, 3, 4});
    std::vector<int> progress;
    core->sendSoftwareUpdate(buffer->data(), buffer->size(), record(answers),
                             [&progress](int percent) { progress.push_back(percent); });
    // The write has started; the caller's buffer is gone before it is answered.
    std::fill(buffer->begin(), buffer->end(), 0);
    // Whoever read the buffer from here on would find zeros or freed memory, so the expected 1, 2,
    // 3, 4 must have been taken before sendSoftwareUpdate returned.
    buffer.reset();
    ASSERT_TRUE(driver->answer("writeToZynqMemory"));
    ASSERT_TRUE(answers.waitFor(1));
    const auto writes = driver->writes();
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].block, driver::Block::softwareUpdate);
    EXPECT_EQ(writes[0].offset, 0);
    EXPECT_EQ(writes[0].bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{success}));
}

TEST_F(CoreFacade, SendFileEndsWithTheDriverErrorOnlyAndBlocksEachFront) {
    const unsigned char byte = 5;
    driver->setError("writeToZynqMemory", Error(ErrorType::failed, "write failed"));
    // A send returns once its write has been started or has failed, so the changes to the fake
    // between the calls affect the next send and not this one.
    core->sendTestSoftware(&byte, 1, record(answers, 1), {});
    driver->setError("writeToZynqMemory", boost::none);
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::drop);
    core->sendImagingPlugins(&byte, 1, record(answers, 2), {});
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::now);
    core->sendImageMatchData(&byte, 1, record(answers, 3), {});
    core->sendFile(driver::Block::logData, &byte, 1, record(answers, 4), {});
    ASSERT_TRUE(answers.waitFor(4));
    EXPECT_EQ(answers.values(),
              (std::vector<Outcome>{{3, "write failed", 1}, {0, "", 2}, {-1, "", 3}, {-1, "", 4}}));
    std::vector<driver::Block> blocks;
    for (const auto& write : driver->writes()) {
        blocks.push_back(write.block);
    }
    // Four sends leave three writes: the fake records the one that fails with an error but not the
    // dropped one for imagingPlugins.
    EXPECT_EQ(blocks,
              (std::vector<driver::Block>{driver::Block::testSoftware,
                                          driver::Block::imageMatchData, driver::Block::logData}));
}

TEST_F(CoreFacade, SendFileBehindAnUploadReturnsOnceTheWriteStarted) {
    driver->setReply("sendScripts", FakeDriver::Reply::hold);
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::hold);
    upload(uploads, 1);
    waitForHeld("sendScripts");
    const unsigned char byte = 1;
    // What the sender saw the moment sendFile returned; read after the join.
    std::vector<std::string> requestsAtReturn;
    std::size_t writesHeldAtReturn = 0;
    std::size_t uploadsDoneAtReturn = 0;
    std::atomic<bool> calling{false};
    std::thread sender([&] {
        calling = true;
        core->sendFile(driver::Block::softwareUpdate, &byte, 1, record(answers), {});
        requestsAtReturn = driver->requests();
        writesHeldAtReturn = driver->held("writeToZynqMemory");
        uploadsDoneAtReturn = uploads.values().size();
    });
    // The flag is set just before the call, so it shows that the sender is about to call sendFile,
    // not that it is already waiting inside.
    ASSERT_TRUE(test::waitUntil([&] { return calling.load(); }));
    // Held, the upload keeps the worker: no write can start before this answer, so a
    // return that does not wait for the write is seen without it.
    EXPECT_EQ(uploads.values().size(), 0U);
    driver->answer("sendScripts");
    sender.join();
    // One upload done, one write held and no answer yet: sendFile waited for the worker to reach
    // its write, but not for the write to finish.
    EXPECT_EQ(uploadsDoneAtReturn, 1U);
    EXPECT_EQ(writesHeldAtReturn, 1U);
    EXPECT_EQ(requestsAtReturn, (std::vector<std::string>{"sendScripts", "writeToZynqMemory"}));
    EXPECT_EQ(answers.values().size(), 0U);
    driver->answer("writeToZynqMemory");
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(uploads.values(), (std::vector<Outcome>{{-1, "", 1}}));
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{success}));
}

TEST_F(CoreFacade, SendFileFromTheCoresOwnThreadFailsInsteadOfWaitingOnItself) {
    // An upload completes on the worker; a send chained there cannot wait for the worker.
    const unsigned char byte = 1;
    const Upload inputs;
    std::atomic<bool> cancelReturned{false};
    core->sendScripts(inputs.script, inputs.sequences, inputs.probe, inputs.userGain,
                      inputs.parameters, [&](const boost::optional<Error>& error) {
                          uploads.add(outcomeOf(error, 1));
                          auto cancel = core->sendFile(driver::Block::softwareUpdate, &byte, 1,
                                                       record(answers, 2), {});
                          cancel(); // already complete: changes nothing
                          cancelReturned = true;
                      });
    ASSERT_TRUE(answers.waitFor(1));
    // Needs no wait of its own: the completion records the upload before it calls sendFile, whose
    // answer has already been awaited.
    EXPECT_EQ(uploads.values(), (std::vector<Outcome>{{-1, "", 1}}));
    EXPECT_EQ(answers.values(),
              (std::vector<Outcome>{{1, "sendFile called from the Core's own thread", 2}}));
    EXPECT_TRUE(driver->writes().empty());

    // The worker goes on: a send from another thread still writes.
    core->sendFile(driver::Block::softwareUpdate, &byte, 1, record(answers, 3), {});
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.values().back(), (Outcome{-1, "", 3}));
    EXPECT_EQ(driver->writes().size(), 1U);
    // Certain by now, because the second send needed the worker, which was free only after the
    // upload's completion had returned, cancel included.
    EXPECT_TRUE(cancelReturned);
}

TEST_F(CoreFacade, DestructionCompletesWaitingQueuedAndRunningWorkOnce) {
    // A running transfer, an upload waiting behind it and a queued connect step.
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::hold);
    const unsigned char byte = 1;
    core->sendFile(driver::Block::softwareUpdate, &byte, 1, record(answers, 1), {});
    upload(uploads, 2);
    core->connect("127.0.0.1", 9000, 0, 1s, recordPort(answers));
    core->setMulticastAddress("239.1.1.1", record(answers, 3));
    // Copied before the reset, since `driver` dangles afterwards while the counter can still be
    // read through this copy.
    const auto writeCancels = driver->writeCancels;
    core.reset();
    EXPECT_EQ(*writeCancels, 1);
    EXPECT_EQ(uploads.values(), (std::vector<Outcome>{{4, "", 2}}));
    auto got = answers.values();
    // The test does not fix the order in which these three complete, so they are sorted by value:
    // 0 is the connect, 1 the transfer and 3 the address.
    std::sort(got.begin(), got.end(),
              [](const Outcome& a, const Outcome& b) { return a.value < b.value; });
    EXPECT_EQ(got, (std::vector<Outcome>{{4, "", 0}, {4, "", 1}, {4, "", 3}}));
}

TEST_F(CoreFacade, DestructionEndsARunningUploadsWait) {
    // A cancel gets no answer from the fake in this test, so the Core itself has to end the
    // upload's wait.
    driver->cancelAnswers = false;
    driver->setReply("sendScripts", FakeDriver::Reply::hold);
    upload(uploads, 1);
    waitForHeld("sendScripts");
    upload(uploads, 2);
    // Only upload 1 is with the driver. Upload 2 is still waiting, so the destructor must complete
    // one upload of each kind.
    EXPECT_EQ(count("sendScripts"), 1U);
    core.reset(); // returns without waiting out the ten seconds
    auto got = uploads.values();
    std::sort(got.begin(), got.end(),
              [](const Outcome& a, const Outcome& b) { return a.value < b.value; });
    EXPECT_EQ(got, (std::vector<Outcome>{{4, "", 1}, {4, "", 2}}));
}

TEST_F(CoreFacade, DestructionCancelsARunningTransferThatTheDriverDoesNotAnswer) {
    driver->cancelAnswers = false;
    driver->setReply("writeToZynqMemory", FakeDriver::Reply::hold);
    const unsigned char byte = 1;
    // The canceller is kept past the life of the Core and is called after the destructor has
    // already cancelled the transfer.
    auto cancel = core->sendFile(driver::Block::softwareUpdate, &byte, 1, record(answers), {});
    const auto writeCancels = driver->writeCancels;
    core.reset();
    EXPECT_EQ(*writeCancels, 1);
    // Compared without a wait, so the destructor must have completed the request before it
    // returned.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{cancelled}));
    cancel(); // the driver is gone; the canceller must not reach it twice
}

} // namespace
} // namespace qov
