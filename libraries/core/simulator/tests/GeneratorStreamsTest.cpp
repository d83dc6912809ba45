// The simulated scanner over the authored table fixtures: script uploads, the published
// stream list, selections, and frames on the real timers.

#include "core/driver/testdata/CineInfo.h"
#include "core/image/FrameTag.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/Frames.h"
#include "core/simulator/tests/Signals.h"
#include "core/table/tests/TablesFixtures.h"
#include "core/testsupport/WaitUntil.h"

#include <boost/optional/optional_io.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xxhash.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

namespace qov {
namespace {

using namespace std::chrono_literals;
using simulatortest::GeneratorSignals;
using simulatortest::ScratchDirectory;

struct Upload {
    Probe probe = table::test::v2Probe();
    UserControlsCalc controls;
    sequence::Script script = table::test::fullScript();
    sequence::Sequences sequences = table::test::loadSequences("sequences-full.yml");
    parameter::Map parameters = table::test::loadParameters("parameters-color.yml");

    boost::optional<std::string> into(IMachine& machine) const {
        return machine.loadScripts(probe, controls, script, sequences, parameters);
    }
};

std::vector<std::uint32_t> idsOf(const StreamList& list) {
    std::vector<std::uint32_t> ids;
    for (const auto& stream : list.streams)
        ids.push_back(stream.streamId);
    return ids;
}

/// Every frame the scanner emits, kept for the test thread.
class Frames {
public:
    /// Runs on the scanner's worker for each frame, with the number of frames kept before it.
    using Hook = std::function<void(const driver::StreamedImage&, std::size_t)>;

    explicit Frames(IMachine& machine, Hook hook = nullptr)
        : hook_(std::move(hook)), connection_(machine.streamedImageSignal().connect(
                                      [this](const driver::StreamedImage& image) {
                                          std::size_t before = 0;
                                          {
                                              std::lock_guard<std::mutex> lock(mutex_);
                                              before = images_.size();
                                          }
                                          if (hook_) {
                                              hook_(image, before);
                                          }
                                          std::lock_guard<std::mutex> lock(mutex_);
                                          images_.push_back(image);
                                          changed_.notify_all();
                                      })) {}

    std::vector<driver::StreamedImage> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return images_.size() >= count; });
        return images_;
    }
    std::vector<driver::StreamedImage> taken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        images_.clear();
    }

private:
    Hook hook_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<driver::StreamedImage> images_;
    boost::signals2::scoped_connection connection_;
};

class GeneratorStreams : public ::testing::Test {
protected:
    ScratchDirectory dir;
    GeneratorSignals signals;
    std::unique_ptr<FrameGenerator> machine = signals.make(dir.path.string());
    Upload upload;
};

TEST_F(GeneratorStreams, AnUploadPublishesItsStreamsAndAFailedOneKeepsThem) {
    std::vector<StreamList> published;
    const boost::signals2::scoped_connection connection = machine->streamListSignal().connect(
        [&](const StreamList& list) { published.push_back(list); });
    ASSERT_EQ(upload.into(*machine), boost::none);
    const StreamList list = machine->getImageInfo();
    ASSERT_FALSE(list.streams.empty());
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], list);
    ASSERT_TRUE(machine->getProbe());
    EXPECT_EQ(*machine->getProbe(), upload.probe);

    Upload broken = upload;
    broken.probe.capabilities.txChannels = 32;
    const auto error = broken.into(*machine);
    ASSERT_TRUE(error);
    EXPECT_THAT(*error, ::testing::HasSubstr("Unclear how to pack transmit bits for 32 transmit "
                                             "channels (expected 64)"));
    EXPECT_EQ(machine->getImageInfo(), list);
    EXPECT_EQ(*machine->getProbe(), upload.probe);
    EXPECT_EQ(published.size(), 1u);

    // The tables' memory images are the scanner's own to report, not its memories.
    EXPECT_EQ(machine->getBlockSize(driver::Block::processMemory), 0u);
}

TEST_F(GeneratorStreams, SelectionKeepsTheChosenStreamsInListOrder) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    const std::vector<std::uint32_t> all = idsOf(machine->getImageInfo());
    ASSERT_GE(all.size(), 3u);
    signals.selection(std::vector<std::uint32_t>{all[2], all[0], 999});
    EXPECT_EQ(idsOf(machine->getImageInfo()), (std::vector<std::uint32_t>{all[0], all[2]}));
    signals.selection(std::vector<std::uint32_t>{});
    EXPECT_EQ(idsOf(machine->getImageInfo()), all);
}

TEST_F(GeneratorStreams, RunningProducesTaggedFramesUntilStopped) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    // One B stream alone: every frame-timer tick is its frame.
    std::uint32_t bId = 0;
    for (const auto& stream : machine->getImageInfo().streams)
        if (stream.outputInfo.type == DataType::bPreScan)
            bId = stream.streamId;
    signals.selection(std::vector<std::uint32_t>{bId});
    // On the scanner's worker, where frames are made: each frame finds the timing records of
    // the ones before it, and the fourth stops the run. A stop that comes from the worker is
    // applied before any later tick, so exactly four frames exist until the run restarts.
    std::atomic<bool> stopping{true};
    std::vector<std::uint32_t> logSizes;
    Frames frames(*machine, [&](const driver::StreamedImage&, std::size_t before) {
        if (!stopping) {
            return;
        }
        logSizes.push_back(machine->getBlockSize(driver::Block::timingLogData));
        if (before == 3) {
            signals.freeze(FreezeInfo{driver::FreezeType::button, false});
        }
    });
    ASSERT_TRUE(machine->runStopSequence(true));
    const auto received = frames.waitFor(4);
    ASSERT_GE(received.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& image = received[i];
        EXPECT_EQ(image.frameId, i);
        ASSERT_TRUE(image.tag && image.data);
        EXPECT_EQ(image.tag->streamId, bId);
        EXPECT_EQ(image.tag->heartRate, 40.0 + static_cast<double>(i));
        EXPECT_EQ(image.received, image.data->size());
        EXPECT_EQ(image.tag->checksum, XXH32(image.data->data(), image.data->size(), 0));
    }
    EXPECT_EQ(logSizes, (std::vector<std::uint32_t>{0, 160, 320, 480}));
    EXPECT_EQ(frames.taken().size(), 4u);

    // Running again starts over at frame 0, and the stopped run's ticks stay ended.
    stopping = false;
    frames.clear();
    signals.freeze(FreezeInfo{driver::FreezeType::button, true});
    const auto again = frames.waitFor(3);
    ASSERT_GE(again.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again[i].frameId, i);
    }
}

TEST_F(GeneratorStreams, ARebuildEndsATickThatWasAlreadyDue) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    boost::optional<std::uint32_t> bId, sweepId;
    for (const auto& stream : machine->getImageInfo().streams) {
        if (stream.outputInfo.type == DataType::bPreScan && !bId)
            bId = stream.streamId;
        if (simulator::slotOf(stream.outputInfo.type) == 1 && !sweepId)
            sweepId = stream.streamId;
    }
    ASSERT_TRUE(bId && sweepId);
    signals.selection(std::vector<std::uint32_t>{*bId, *sweepId});
    // The first frame holds the worker while the selection drops the sweep stream and the
    // sweep timer falls due: its tick, queued behind the restart, must not run on.
    std::atomic<bool> rebuilt{false};
    std::atomic<int> sweepFramesAfter{0};
    std::atomic<int> bFramesAfter{0};
    const boost::signals2::scoped_connection connection =
        machine->streamedImageSignal().connect([&](const driver::StreamedImage& image) {
            if (rebuilt) {
                ++(image.tag->streamId == *sweepId ? sweepFramesAfter : bFramesAfter);
                return;
            }
            std::thread([&] { signals.selection(std::vector<std::uint32_t>{*bId}); }).join();
            rebuilt = true;
            // Holds the worker past the sweep timer's first expiry (70 ms after the start,
            // the frame timer's is at 50 ms), so that its tick is due behind the restart.
            std::this_thread::sleep_for(100ms);
        });
    ASSERT_TRUE(machine->runStopSequence(true));
    // A stale tick would run first, right behind the restart; the new run's frames come
    // 50 ms later. Two of them show that the stale tick has had its turn.
    EXPECT_TRUE(test::waitUntil([&] { return bFramesAfter >= 2; }));
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(sweepFramesAfter, 0);
    machine->runStopSequence(false);
}

TEST_F(GeneratorStreams, TheTimingLogKeepsItsNewestMegabyte) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    // Fill the log to just under its limit by hand, in whole records of zeros.
    const std::vector<std::uint8_t> chunk(65'520, 0);
    std::int32_t offset = 0;
    while (offset + 65'520 <= 1024 * 1024 - 80) {
        ASSERT_TRUE(
            machine->writeMemory(comm::hdr{driver::Block::timingLogData, offset, 65'520, false},
                                 chunk.data(), chunk.size()));
        offset += 65'520;
    }
    // Read on the worker while the third frame is sent: the log then ends with the records
    // of the frames before it, and the run stops there.
    std::uint32_t size = 0;
    std::vector<std::uint8_t> last;
    Frames frames(*machine, [&](const driver::StreamedImage&, std::size_t before) {
        if (before != 2) {
            return;
        }
        size = machine->getBlockSize(driver::Block::timingLogData);
        const std::uint8_t* newest = machine->readMemory(comm::hdr{
            driver::Block::timingLogData, static_cast<std::int32_t>(size - 40), 40, false});
        if (newest != nullptr) {
            last.assign(newest, newest + 40);
        }
        machine->runStopSequence(false);
    });
    machine->runStopSequence(true);
    ASSERT_EQ(frames.waitFor(3).size(), 3u);
    EXPECT_LE(size, 1024u * 1024u);
    EXPECT_EQ(size % 40, 0u);
    EXPECT_GE(size, 160u * 2);
    // The newest record is the end of the last emission, its padding zero.
    ASSERT_EQ(last.size(), 40u);
    EXPECT_EQ(last[16], 4);
    EXPECT_EQ(last[17], 0);
    EXPECT_EQ(last[20], 1);
    EXPECT_EQ(last[18] | last[19] | last[36] | last[37] | last[38] | last[39], 0);
}

/// A test vector archive: info.yml and one 8-bit frame of `lines` × `samples` bytes of `value`.
std::vector<std::uint8_t> testVector(const std::filesystem::path& scratch, std::uint8_t value,
                                     std::uint32_t samples, std::uint32_t lines) {
    const std::string info = "sections:\n  - files:\n      - {filename: f.raw, hardware id: 1, "
                             "timestamp: 1}\n    info:\n      size: {samples per line: " +
                             std::to_string(samples) +
                             ", number of lines: " + std::to_string(lines) +
                             ", sample size: 1 bytes}\n      type: B pre-scan\n      "
                             "compression: none\n      sampling rate: 20 MHz\n      delay "
                             "samples: 0\n";
    const std::string frame(std::size_t{samples} * lines, static_cast<char>(value));
    const auto path = scratch / "tv.zip";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    zip_file_add(archive, "info.yml", zip_source_buffer(archive, info.data(), info.size(), 0),
                 ZIP_FL_ENC_RAW);
    zip_file_add(archive, "f.raw", zip_source_buffer(archive, frame.data(), frame.size(), 0),
                 ZIP_FL_ENC_RAW);
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

TEST_F(GeneratorStreams, AnUploadedTestVectorCoversTheFrames) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    const StreamInfo* b = nullptr;
    const StreamList list = machine->getImageInfo();
    for (const auto& stream : list.streams)
        if (stream.outputInfo.type == DataType::bPreScan)
            b = &stream;
    // The test encoder hands the bytes on unchanged, so compression does not hide them.
    ASSERT_NE(b, nullptr);
    signals.selection(std::vector<std::uint32_t>{b->streamId});

    // Sent in two chunks, the second with the last flag.
    const auto archive = testVector(dir.path, 7, 4, 2);
    const auto half = static_cast<std::uint16_t>(archive.size() / 2);
    ASSERT_TRUE(machine->writeMemory(comm::hdr{driver::Block::testVector, 0, half, false},
                                     archive.data(), half));
    const auto rest = static_cast<std::uint16_t>(archive.size() - half);
    ASSERT_TRUE(machine->writeMemory(comm::hdr{driver::Block::testVector, half, rest, true},
                                     archive.data() + half, rest));
    EXPECT_EQ(machine->getBlockSize(driver::Block::testVector), 0u);

    Frames frames(*machine);
    // The loader works on its own thread: wait until a frame shows the recorded corner.
    machine->runStopSequence(true);
    bool covered = false;
    for (int attempt = 0; attempt < 100 && !covered; ++attempt) {
        const auto received = frames.waitFor(1);
        ASSERT_FALSE(received.empty());
        const auto& data = *received.back().data;
        const std::uint32_t rowBytes = b->outputInfo.size.samplesPerLine;
        covered = data.data()[0] == 7 && data.data()[3] == 7 && data.data()[rowBytes] == 7 &&
                  data.data()[4] != 7;
        frames.clear();
    }
    EXPECT_TRUE(covered);
}

TEST_F(GeneratorStreams, DestroyingWhileRunningStopsCleanly) {
    ASSERT_EQ(upload.into(*machine), boost::none);
    Frames frames(*machine);
    machine->runStopSequence(true);
    frames.waitFor(2);
    machine.reset();
    // The scanner joined its worker before it went: every frame it sent arrived whole.
    const auto seen = frames.taken();
    ASSERT_GE(seen.size(), 2u);
    for (const auto& image : seen) {
        ASSERT_TRUE(image.tag && image.data);
        EXPECT_EQ(image.tag->checksum, XXH32(image.data->data(), image.data->size(), 0));
    }
}

} // namespace
} // namespace qov
