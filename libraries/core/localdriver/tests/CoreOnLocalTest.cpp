// The controlling facade over the simulated driver and its real simulated scanner.

#include "Events.h"

#include "core/facade/Core.h"
#include "core/localdriver/CreateLocal.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace qov {
namespace {

using namespace std::chrono_literals;
using driver::Error;
using test::Events;

// An absent error reads as "ok"; a present one becomes its numeric code, a space and its message.
// An error with code 0 and an empty message therefore gives "0 ", with the trailing space kept,
// and the expected strings below depend on that space.
std::string describe(const boost::optional<Error>& error) {
    return error ? std::to_string(static_cast<int>(error->code)) + " " + error->message : "ok";
}

Size noFrameSize(const unsigned char*, unsigned long) {
    return Size{};
}

// Every test builds a new facade and driver over a fresh temporary directory, so nothing that one
// test uploads is there for the next one to read.
class CoreOnLocal : public ::testing::Test {
protected:
    CoreOnLocal() {
        // The encoder gives back an empty block and noFrameSize an empty size: no test here looks
        // at a frame, so neither has to do real work.
        core =
            std::make_unique<Core>(driver::createLocal(directory.path().toStdString(),
                                                       [](const std::uint8_t*, int, int, int,
                                                          CompressionType) { return DataBlock(); }),
                                   &noFrameSize);
    }

    // The callback keeps a reference to `into`, so that list has to outlive the request; the tag
    // is copied.
    driver::Done record(Events& into, std::string tag = "") {
        return
            [&into, tag](const boost::optional<Error>& error) { into.add(tag + describe(error)); };
    }

    // The callback writes to the local `answer`, so the wait also keeps that list alive until the
    // answer has arrived. "ok 0" stands for no error and port 0.
    void connect() {
        Events answer;
        core->connect("127.0.0.1", 1, 0, 1s,
                      [&](const boost::optional<Error>& error, unsigned short port) {
                          answer.add(describe(error) + " " + std::to_string(port));
                      });
        ASSERT_TRUE(answer.waitFor(1));
        ASSERT_EQ(answer.all().front(), "ok 0");
    }

    // Declared before `core` so that it is destroyed after it: the directory is removed once the
    // facade and its driver are gone.
    QTemporaryDir directory;
    std::unique_ptr<Core> core;
};

TEST_F(CoreOnLocal, RequestsNeedAConnectionThenReachTheScanner) {
    Events answers;
    const auto status = [&](const boost::optional<Error>& error, const StatusInfo& info) {
        answers.add(describe(error) + " " + std::to_string(info.frameRate));
    };
    core->getStatus(status);
    // Read without waiting, because an unconnected request answers before it returns. The text is
    // code 0, a space, an empty message, another space and a frame rate of zero.
    EXPECT_EQ(answers.all(), std::vector<std::string>{"0  0.000000"});

    connect();
    core->getStatus(status);
    core->runTest(test::Run{test::Type::voltage, {}},
                  [&](const boost::optional<Error>& error, const test::Result& result) {
                      answers.add(describe(error) + " " + result.message);
                  });
    // Three counts the refused status from before the connection, which is still in the list.
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.all(),
              (std::vector<std::string>{"0  0.000000", "ok 25.000000", "ok voltage tests passed"}));
}

TEST_F(CoreOnLocal, AFileSentIsReadBackAndAMissingOneFails) {
    connect();
    Events answers;
    // Nothing has been written to this block yet, so the read must fail with code 1 and a message
    // that names size, block and offset.
    core->readRawData(
        16,
        [&](const boost::optional<Error>& error, const Core::RawBytes&) {
            answers.add(describe(error));
        },
        nullptr);
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.all().front(), "1 Could not read 16 bytes from block raw data at offset 0");

    std::vector<unsigned char> bytes(100000);
    // The counter is narrowed to a byte on each store, so element i holds i modulo 256: element
    // 255 is 255 and element 256 is 0 again.
    std::iota(bytes.begin(), bytes.end(), 0);
    core->sendFile(driver::Block::rawData, bytes.data(), bytes.size(), record(answers), nullptr);
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.all().back(), "ok");
    Core::RawBytes read;
    core->readRawData(
        bytes.size(),
        [&](const boost::optional<Error>& error, const Core::RawBytes& data) {
            // Stored before the event is added. The lock inside Events then makes the pointer
            // visible to the test once waitFor has returned.
            read = data;
            answers.add(describe(error));
        },
        nullptr);
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.all().back(), "ok");
    // A null result has to stop the test here, because the next line dereferences it.
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
}

TEST_F(CoreOnLocal, SequencerAndSoftwareRequestsAnswerFromTheScanner) {
    connect();
    Events events;
    core->freezeSignal().connect(
        [&](const FreezeInfo& info) { events.add(info.running ? "running" : "frozen"); });
    core->startSequence(record(events));
    core->stopSequence(record(events));
    ASSERT_TRUE(events.waitFor(4));
    // Two signals and two answers make the four events. Each signal comes before the answer of the
    // request that caused it.
    EXPECT_EQ(events.all(), (std::vector<std::string>{"running", "ok", "frozen", "ok"}));

    Events software;
    const auto update = [&](const boost::optional<Error>& error, comm::SwUpdateResp r) {
        software.add(describe(error) + " " + enums::toString(r));
    };
    core->requestSoftwareUpdate({'v', '2'}, update);
    ASSERT_TRUE(software.waitFor(1));
    // The same two bytes were sent a moment ago, so the scanner now reports that it already has
    // them.
    core->requestSoftwareUpdate({'v', '2'}, update);
    ASSERT_TRUE(software.waitFor(2));
    // Of the two images only the second equals what was sent, and the expected answer is still
    // "matches".
    core->checkSoftwareVersion({'x'}, {'v', '2'},
                               [&](const boost::optional<Error>& error, comm::SwCheckResp r) {
                                   software.add(describe(error) + " " + enums::toString(r));
                               });
    ASSERT_TRUE(software.waitFor(3));
    EXPECT_EQ(software.all(),
              (std::vector<std::string>{"ok ready for software upate",
                                        "ok probe already has latest", "ok matches"}));
}

TEST_F(CoreOnLocal, AnUploadEndsWithNotSupported) {
    Events answers;
    core->sendScripts(std::make_shared<sequence::Script>(), std::make_shared<sequence::Sequences>(),
                      std::make_shared<Probe>(), std::make_shared<UserControlsCalc>(),
                      std::make_shared<parameter::Map>(), record(answers));
    // Code 3 is the answer expected for an upload, even for these default-made arguments; the test
    // does not look at whether the scanner loaded them.
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.all(), std::vector<std::string>{"3 Not supported"});
}

} // namespace
} // namespace qov
