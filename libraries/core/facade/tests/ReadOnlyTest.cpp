/*
 * Runs the read-only facade over a FakeDriver and checks which answers, requests and signals come
 * out. The facade owns the driver, while the fixture keeps a raw pointer to script it and read its
 * logs. Requests go in through the facade and their completions add Outcomes to a recorder; pushed
 * data goes in through the driver's signals and comes out at the facade's. Time-outs are recorded
 * from another thread, so those tests wait for a number of answers before reading them. Code -1 is
 * success, 2 a time-out and 4 a cancel.
 */
#include "core/facade/ReadOnly.h"
#include "FakeDriver.h"
#include "Recorder.h"
#include "core/image/FrameTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

// Reports no size whatever the frame holds; the image test gets its 4 samples per line from the
// stream description instead.
Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// The driver pointer is only borrowed. It stays valid as long as some facade owns the driver, so a
// test that destroys the facade must not use it afterwards.
class ReadOnlyFacade : public ::testing::Test {
protected:
    ReadOnlyFacade() {
        auto owned = std::make_unique<FakeDriver>();
        driver = owned.get();
        facade = std::make_unique<ReadOnly>(driver::DriverPtr(owned.release()), &noFrameSize);
    }

    // The completions capture the fixture and share one recorder, so Outcomes stand in the order
    // of answering, not of asking.
    driver::Completion<unsigned short> recordPort() {
        return [this](const boost::optional<Error>& error, unsigned short port) {
            answers.add(outcomeOf(error, port));
        };
    }
    driver::Done record() {
        return [this](const boost::optional<Error>& error) { answers.add(outcomeOf(error)); };
    }

    // Before the facade, whose deadline thread may still be recording while it goes.
    test::Recorder<Outcome> answers;
    FakeDriver* driver = nullptr;
    std::unique_ptr<ReadOnly> facade;
};

TEST_F(ReadOnlyFacade, ConnectAnswersTheStreamPort) {
    driver->streamPort = 40123;
    facade->connect("127.0.0.1", 5000, 0, 30000ms, recordPort());
    // The fake answers both steps inside connect(), so there is no need to wait. The port comes
    // from the second request, which follows a successful handshake.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 40123}}));
    EXPECT_EQ(driver->connectedHost, "127.0.0.1");
    EXPECT_EQ(driver->requests(), (std::vector<std::string>{"connect", "getMulticastInfo"}));
}

TEST_F(ReadOnlyFacade, FailedStepsAnswerPortZero) {
    driver->streamPort = 40123;
    driver->setError("connect", Error(ErrorType::portClosed, "unreachable"));
    facade->connect("127.0.0.1", 5000, 0, 30000ms, recordPort());
    // No stream address is asked of a connection that failed.
    EXPECT_EQ(driver->requests(), (std::vector<std::string>{"connect"}));

    driver->setError("connect", boost::none);
    driver->setError("getMulticastInfo", Error(ErrorType::exception, "bad port"));
    facade->connect("127.0.0.1", 5000, 0, 30000ms, recordPort());
    // In the second attempt the handshake works and the stream request fails. Its port is 0
    // although the fake passes 40123 along with the error.
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{0, "unreachable", 0}, {1, "bad port", 0}}));
}

TEST_F(ReadOnlyFacade, TimeoutBoundsTheWholeConnect) {
    // Silent after the handshake: the stream address never comes.
    driver->setReply("getMulticastInfo", FakeDriver::Reply::hold);
    facade->connect("127.0.0.1", 5000, 0, 200ms, recordPort());
    ASSERT_TRUE(answers.waitFor(1));
    // True shows that the fake still held the request after the time-out, so its answer really
    // runs here; it must add nothing to the Outcomes compared at the end.
    EXPECT_TRUE(driver->answer("getMulticastInfo"));

    // Silent during the handshake: the late answer asks for nothing more.
    driver->setReply("connect", FakeDriver::Reply::hold);
    facade->connect("127.0.0.1", 5000, 0, 1500ms, recordPort());
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_TRUE(driver->answer("connect"));

    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{2, "Timed out after 0.2 seconds", 0},
                                                      {2, "Timed out after 1.5 seconds", 0}}));
    // The first attempt accounts for connect, getMulticastInfo and disconnect, the second for
    // connect and disconnect. Each time-out thus sends one disconnect of its own.
    EXPECT_EQ(driver->requests(),
              (std::vector<std::string>{"connect", "getMulticastInfo", "disconnect", "connect",
                                        "disconnect"}));
}

TEST_F(ReadOnlyFacade, ATimedOutConnectDisconnectsUnlessANewerConnectOrADisconnectHasBegun) {
    driver->streamPort = 4321;
    driver->setReply("getMulticastInfo", FakeDriver::Reply::hold);
    const Outcome timedOut{static_cast<int>(ErrorType::timeout), "Timed out after 0.3 seconds", 0};
    const auto disconnects = [this] {
        const auto requests = driver->requests();
        return std::count(requests.begin(), requests.end(), "disconnect");
    };
    facade->connect("127.0.0.1", 9000, 0, 300ms, recordPort());
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.values().back(), timedOut);
    EXPECT_EQ(disconnects(), 1) << "let go before its caller heard of it";

    // The older of two connects times out while the newer one waits: the newer one stays.
    facade->connect("127.0.0.1", 9000, 0, 300ms, recordPort());
    // Begins well within the 300 ms of the connect before it, so it is the newer one when that
    // runs out. Its own limit of 10 s keeps it waiting through the checks.
    facade->connect("127.0.0.1", 9000, 0, 10s, recordPort());
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.values().back(), timedOut);
    EXPECT_EQ(disconnects(), 1);
    // The newer one answers; the late answers of the timed-out ones are dropped.
    for (int i = 0; i < 3; ++i) {
        // Three stream requests are held by now and are answered oldest first: two belong to
        // connects that timed out, the third to the 10 s one. Only the third still has a waiting
        // caller and yields port 4321.
        EXPECT_TRUE(driver->answer("getMulticastInfo"));
    }
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_EQ(answers.values()[2], (Outcome{-1, "", 4321}));

    // A connect that times out after a disconnect asks for no second one.
    facade->connect("127.0.0.1", 9000, 0, 300ms, recordPort());
    facade->disconnect(record());
    // The disconnect is answered at once and the time-out follows about 300 ms later, which makes
    // five answers with the time-out last. The count of disconnects rises from 1 to 2 through the
    // explicit request alone.
    ASSERT_TRUE(answers.waitFor(5));
    EXPECT_EQ(answers.values(),
              (std::vector<Outcome>{timedOut, timedOut, {-1, "", 4321}, {-1, "", 0}, timedOut}));
    EXPECT_EQ(disconnects(), 2);
}

TEST_F(ReadOnlyFacade, PlainRequestsPassAnswersThrough) {
    driver->softwareCheck = comm::SwCheckResp::different;
    facade->checkSoftwareVersion({1, 2}, {3}, [this](const auto& error, comm::SwCheckResp check) {
        answers.add(outcomeOf(error, static_cast<long>(check)));
    });
    EXPECT_EQ(driver->firstDigest, (std::vector<unsigned char>{1, 2}));

    // The fake sends true together with this error, but the caller gets 0.
    driver->setError("runUserFunction", Error(ErrorType::failed, "Message failed."));
    driver->userFunctionDone = true;
    facade->runUserFunction(driver::UserFunction::freeze, [this](const auto& error, bool done) {
        answers.add(outcomeOf(error, done));
    });

    driver->rawResponse.size = 77;
    facade->requestRawData({}, [this](const auto& error, const RawDataResponseInfo& response) {
        answers.add(outcomeOf(error, static_cast<long>(response.size)));
    });

    // Only getImageInfo gets this error, so its code 0 has to appear between the successes of its
    // neighbours, which ties each answer to its own request.
    driver->setError("getImageInfo", Error(ErrorType::portClosed, ""));
    facade->getProbeInfo(record());
    facade->getImageInfo(record());
    facade->setPrivateKey("key", "cert", "phrase", record());
    facade->setLogFilters({log::Level::error}, record());
    facade->disconnect(record());
    // Nobody listens: the request still runs.
    facade->getProbeInfo(nullptr);

    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 0},
                                                      {3, "Message failed.", 0},
                                                      {-1, "", 77},
                                                      {-1, "", 0},
                                                      {0, "", 0},
                                                      {-1, "", 0},
                                                      {-1, "", 0},
                                                      {-1, "", 0}}));
    // Nine requests but eight answers, as the last getProbeInfo had no completion to record with.
    EXPECT_EQ(driver->requests().size(), 9u);
}

TEST_F(ReadOnlyFacade, RequestsTheScannerLeavesUnansweredTimeOut) {
    auto owned = std::make_unique<FakeDriver>();
    FakeDriver& silent = *owned;
    // A facade of its own, as the limit of 50 ms is given at construction and the fixture's facade
    // is built without one. Being local, it is destroyed before the recorder that its completions
    // write to.
    ReadOnly bounded(driver::DriverPtr(owned.release()), &noFrameSize, 50ms);
    // The name scripts the fake and labels failures while call makes the request, so both have to
    // mean the same request; otherwise nothing is held and the wrong answer is checked.
    struct Request {
        const char* name;
        std::function<void()> call;
    };
    const Request requests[] = {
        {"checkSoftwareVersion",
         [&] {
             bounded.checkSoftwareVersion({1}, {2}, [this](const auto& error, auto check) {
                 answers.add(outcomeOf(error, static_cast<long>(check)));
             });
         }},
        {"setLogFilters", [&] { bounded.setLogFilters({log::Level::error}, record()); }},
        {"getProbeInfo", [&] { bounded.getProbeInfo(record()); }},
        {"getImageInfo", [&] { bounded.getImageInfo(record()); }},
        {"requestRawData",
         [&] {
             bounded.requestRawData({}, [this](const auto& error, const auto& response) {
                 answers.add(outcomeOf(error, static_cast<long>(response.size)));
             });
         }},
        {"runUserFunction",
         [&] {
             bounded.runUserFunction(
                 driver::UserFunction::freeze,
                 [this](const auto& error, bool done) { answers.add(outcomeOf(error, done)); });
         }},
    };
    silent.softwareCheck = comm::SwCheckResp::different;
    // If the driver's response got through, 77 would be recorded; a time-out gives 0.
    silent.rawResponse.size = 77;
    std::size_t count = 0;
    for (const Request& request : requests) {
        silent.setReply(request.name, FakeDriver::Reply::hold);
        request.call();
        ASSERT_TRUE(answers.waitFor(++count)) << request.name;
        // The limit of 50 ms is printed as 0.05 seconds. The wording is not that of connect(),
        // which says "Timed out after".
        EXPECT_EQ(answers.values().back(), (Outcome{2, "Timeout after 0.05 seconds", 0}))
            << request.name;
        // The late answer reaches nobody.
        EXPECT_TRUE(silent.answer(request.name)) << request.name;
        // The late answer runs inside answer(), so one that got through would already be counted
        // here.
        EXPECT_EQ(answers.values().size(), count) << request.name;
    }

    // An answer in time is passed through as before.
    silent.setReply("getProbeInfo", FakeDriver::Reply::now);
    bounded.getProbeInfo(record());
    EXPECT_EQ(answers.values().back(), (Outcome{-1, "", 0}));
}

TEST_F(ReadOnlyFacade, DescriptionsAndFramesReachTheSignals) {
    std::vector<std::string> seen;
    std::shared_ptr<const Image> image;
    // The analyser loses track of the connection body's reference counts inside connect.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    facade->probeInfoSignal().connect([&](const auto&) { seen.push_back("probe"); });
    facade->streamListSignal().connect([&](const auto&) { seen.push_back("streams"); });
    facade->infoSignal().connect(
        [&](const auto& map) { seen.push_back("map " + std::to_string(map->size())); });
    facade->imageSignal().connect([&](const std::shared_ptr<const Image>& received) {
        seen.push_back("image");
        image = received;
    });

    facade->getProbeInfo(record());
    // The fake's request only answers its completion, so the test emits the description itself.
    driver->probeInfoSignal()(std::make_shared<const Probe>());
    facade->getImageInfo(record());
    auto list = std::make_shared<StreamList>();
    StreamInfo stream;
    // The frame's tag below names the same stream 3, and the image made from that frame carries
    // this description's 4 samples per line.
    stream.streamId = 3;
    stream.outputInfo.type = DataType::bPreScan;
    stream.outputInfo.compression = CompressionType::none;
    // 4 by 2 by 1 makes 8, the number of bytes in the frame's data block.
    stream.outputInfo.size = {4, 2, 1};
    list->streams.push_back(stream);
    driver->imageInfoSignal()(list);

    driver::StreamedImage frame;
    frame.frameId = 9;
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 3;
    tag->timestamp = 1234;
    frame.tag = tag;
    frame.data = std::make_shared<DataBlock>(8, "abcdefgh");
    frame.received = 8;
    driver->streamedImageSignal()(frame);

    // One stream list reaches two signals in turn: first the list itself, then a map with one
    // entry for its one stream.
    EXPECT_EQ(seen, (std::vector<std::string>{"probe", "streams", "map 1", "image"}));
    ASSERT_TRUE(image);
    // The image takes its hardware id from the frame and its time from the tag.
    EXPECT_EQ(image->hardwareId(), 9u);
    EXPECT_EQ(image->time(), 1234u);
    EXPECT_EQ(image->info().size.samplesPerLine, 4u);
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 0}, {-1, "", 0}}));
}

TEST_F(ReadOnlyFacade, DriverSignalsReachTheirSubscribers) {
    std::vector<std::string> seen;
    // The returned lambda accepts and ignores whatever a signal passes, so it fits all the
    // signatures below. It keeps the name as a bare pointer, which works because the callers pass
    // string literals.
    const auto note = [&seen](const char* name) {
        return [&seen, name](const auto&...) { seen.emplace_back(name); };
    };
    facade->streamedImageSignal().connect(note("streamed"));
    facade->headerSignal().connect(note("header"));
    facade->probeSignal().connect(note("probe"));
    facade->freezeSignal().connect(note("freeze"));
    facade->cineScrollSignal().connect(note("scroll"));
    facade->cinePlaybackSignal().connect(note("playback"));
    facade->buttonSignal().connect(note("button"));
    facade->userFunctionSignal().connect(note("user function"));
    facade->shutdownSignal().connect(note("shutdown"));
    facade->probeGrabbedSignal().connect(note("grabbed"));
    facade->debugMessageSignal().connect(note("debug"));
    facade->testResultSignal().connect(note("test"));
    facade->calibrationSignal().connect(note("calibration"));
    facade->connectionLostSignal().connect(note("lost"));
    facade->logEntriesSignal().connect(note("log"));

    driver->streamedImageSignal()(driver::StreamedImage());
    driver->headerSignal()(comm::RecordHeader());
    // A null description is forwarded too; the subscriber notes its own name and never looks at
    // the payload.
    driver->probeInfoSignal()(nullptr);
    driver->freezeSignal()(FreezeInfo());
    driver->cineScrollSignal()(5);
    driver->cinePlaybackSignal()(cine::Playback());
    driver->buttonSignal()(ButtonInfo());
    driver->userFunctionSignal()(driver::UserFunction::freeze);
    driver->shutdownSignal()(ShutdownInfo());
    driver->probeGrabbedSignal()();
    driver->debugMessageSignal()("text");
    driver->testResultSignal()(test::Result());
    driver->calibrationSignal()(inertial::CalibrationInfo());
    driver->connectionLostSignal()();
    driver->logEntriesSignal()(nullptr);

    // The signals are emitted once each, in the order of subscription, so one forwarded to the
    // wrong place would show as a wrong or misplaced name.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"streamed", "header", "probe", "freeze", "scroll",
                                        "playback", "button", "user function", "shutdown",
                                        "grabbed", "debug", "test", "calibration", "lost", "log"}));
}

// Records the number of bytes, or -1 when the completion gets none, so an empty buffer and a
// missing one can be told apart. A failed read leaves data as it was.
class RawDataRead : public ReadOnlyFacade {
protected:
    driver::Canceller read(unsigned long size = 4) {
        return facade->readRawData(
            size,
            [this](const boost::optional<Error>& error, const ReadOnly::RawBytes& bytes) {
                answers.add(outcomeOf(error, bytes ? static_cast<long>(bytes->size()) : -1));
                if (bytes) {
                    data = *bytes;
                }
            },
            nullptr);
    }

    std::vector<unsigned char> data;
};

TEST_F(RawDataRead, CopiesTheBytesOrReportsWhatIsMissing) {
    driver->memory = {1, 2, 3, 4};
    read(4);
    EXPECT_EQ(driver->readSize, 4u);
    EXPECT_EQ(data, driver->memory);

    driver->memory.clear();
    // With no memory the fake reports success and a null pointer, which the facade turns into
    // error 1, "Missing data". In the next read the pointer is null as well, but the driver's own
    // error wins and arrives with code 0.
    read();
    driver->setError("readFromZynqMemory", Error(ErrorType::portClosed, "gone"));
    read();
    EXPECT_EQ(answers.values(),
              (std::vector<Outcome>{{-1, "", 4}, {1, "Missing data", -1}, {0, "gone", -1}}));
}

TEST_F(RawDataRead, CancelCompletesOnceAndLateDataIsNotCopied) {
    driver->memory = {1, 2, 3, 4};
    driver->setReply("readFromZynqMemory", FakeDriver::Reply::hold);
    // A driver whose canceller answers later, and one that answers inside the cancel.
    for (const bool answersItself : {false, true}) {
        // Has to be set before read(), because the fake copies the flag into the canceller when
        // the request is made.
        driver->cancelAnswers = answersItself;
        const driver::Canceller cancel = read();
        cancel();
        cancel();
        // Delivers 4 bytes to a read that is already cancelled; neither another Outcome nor a copy
        // in data may result.
        EXPECT_TRUE(driver->answer("readFromZynqMemory"));
    }
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{4, "", -1}, {4, "", -1}}));
    EXPECT_TRUE(data.empty());
    // Both cancels of a round reach the driver although only the first completes the read, so two
    // rounds give 4.
    EXPECT_EQ(*driver->cancels, 4);
}

TEST_F(ReadOnlyFacade, DestroyedWithRequestsInFlightCallsNothing) {
    driver->setReply("getProbeInfo", FakeDriver::Reply::hold);
    driver->setReply("getMulticastInfo", FakeDriver::Reply::hold);
    driver->setReply("readFromZynqMemory", FakeDriver::Reply::hold);
    // Shares ownership of the counter, because the driver goes with the facade and can't be asked
    // for it at the end.
    const auto cancels = driver->cancels;
    facade->getProbeInfo(record());
    facade->connect("127.0.0.1", 5000, 0, 50ms, recordPort());
    const driver::Canceller cancel = facade->readRawData(
        4, [this](const auto& error, const auto&) { answers.add(outcomeOf(error)); }, nullptr);
    // Takes the driver and its held answers along, so the held completions are destroyed uncalled
    // and the driver pointer must not be used from here on.
    facade.reset();
    // The facade joined its deadline thread and dropped the connect's time-out: nothing of
    // it can answer later.
    EXPECT_TRUE(answers.values().empty());
    // A canceller kept past the facade's end only completes its own read.
    cancel();
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{4, "", 0}}));
    // The cancel still ran the driver's canceller once, which works without the driver because
    // that canceller owns all it uses.
    EXPECT_EQ(*cancels, 1);
}

TEST_F(ReadOnlyFacade, MovedFacadeKeepsTheDriver) {
    // Ownership of the fake moves along with the facade, so the fixture's raw pointer stays valid
    // and can still script it.
    ReadOnly moved(std::move(*facade));
    driver->streamPort = 7;
    moved.connect("::1", 5000, 0, 1000ms, recordPort());
    EXPECT_EQ(answers.values(), (std::vector<Outcome>{{-1, "", 7}}));
    // Starts with a null driver so that the assignment has one to replace. The request made
    // afterwards shows up in the fake's log, which proves that the fake took its place.
    ReadOnly assigned(driver::DriverPtr(new driver::Null), &noFrameSize);
    assigned = std::move(moved);
    assigned.getProbeInfo(record());
    EXPECT_EQ(driver->requests().back(), "getProbeInfo");
}

} // namespace
} // namespace qov
