/*
 * Runs the simulated scanner behind FrameGenerator. Calls from outside change the tables, the
 * selection or the ellipse under mutex, and rebuild turns these into a stream list and a frame
 * state that is posted to a pool of one thread. On that worker, applyRunning starts a chain of
 * timer ticks for each of two slots; a tick makes a frame, emits it, logs its timing and waits for
 * the next. Timers, workerState and chain are used on the worker alone and need no lock. The
 * memories are guarded by memoryMutex, which is taken after mutex where both are needed.
 */
#include "core/simulator/FrameGeneratorImpl.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/log/Log.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/simulator/Frames.h"
#include "core/table/ProcessOutput.h"
#include "core/table/Table.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <utility>

namespace qov {

namespace {

// A file that cannot be opened reads like an empty one, so callers need no separate check for the
// first run.
std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The timing log keeps its newest records up to this size.
constexpr std::size_t timingLogLimit =
    (1024 * 1024 / simulator::timingRecordSize) * simulator::timingRecordSize;

std::string asText(const std::uint8_t* data, std::size_t length) {
    return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace

FrameGenerator::Impl::Impl(Signals signals_, std::string directory_, Encoder encoder_)
    : worker(std::make_unique<ThreadPool>(1)), signals(signals_), encoder(std::move(encoder_)),
      directory(std::move(directory_)) {
    testData = std::make_unique<driver::TestData>(
        (std::filesystem::path(directory) / "testvector").string());
    std::filesystem::create_directories(directory);
    testData->requestImages(
        [this](const driver::TestData::Images& images) { setTestVector(images); });
    // The timers are made on the worker, the only thread that uses them. With a single thread,
    // tasks run in the order in which they were posted, so this one comes before each
    // applyRunning.
    boost::asio::post(worker->context(), [this, &context = worker->context()] {
        frameTimer = std::make_unique<boost::asio::steady_timer>(context);
        sweepTimer = std::make_unique<boost::asio::steady_timer>(context);
    });
    freezeConnection =
        signals.freeze.connect([this](const FreezeInfo& freeze) { setRunning(freeze.running); });
    selectionConnection =
        signals.streamSelection.connect([this](const std::vector<std::uint32_t>& streams) {
            std::lock_guard<std::mutex> lock(mutex);
            // The selection is kept even if the rebuild fails, and applies to the next one. The
            // error is logged here so that it does not reach whoever emitted the signal. The
            // ellipse handler below works the same way.
            selected = streams;
            try {
                rebuild();
            } catch (const std::runtime_error& error) {
                QOV_LOG(error) << "Stream selection: " << error.what();
            }
        });
    ellipseConnection =
        signals.ellipse.connect([this](const boost::optional<geometry::Ellipse>& value) {
            std::lock_guard<std::mutex> lock(mutex);
            ellipse = value;
            try {
                rebuild();
            } catch (const std::runtime_error& error) {
                QOV_LOG(error) << "Ellipse: " << error.what();
            }
        });
}

// The order matters. Disconnecting first keeps the signals from posting new work; the posted task
// then destroys the timers on the thread that uses them; resetting the pool joins that thread.
// testData goes last, while the members that its callbacks fill still exist.
FrameGenerator::Impl::~Impl() {
    freezeConnection.disconnect();
    selectionConnection.disconnect();
    ellipseConnection.disconnect();
    running.store(false, std::memory_order_release);
    // Cancelled waits still run their handlers, which see the error and return.
    boost::asio::post(worker->context(), [this] {
        frameTimer.reset();
        sweepTimer.reset();
        workerState.reset();
    });
    worker.reset();
    testData.reset();
}

StatusInfo FrameGenerator::Impl::status() {
    std::random_device device("/dev/urandom");
    std::mt19937 engine(device());
    std::uniform_int_distribution<int> percent(0, 100);
    std::uniform_int_distribution<int> degrees(20, 48);
    StatusInfo status;
    status.frameRate = 25.0;
    status.percentA = static_cast<std::uint8_t>(percent(engine));
    status.batteryPercent = static_cast<std::uint8_t>(percent(engine));
    status.readingD = degrees(engine);
    status.temperaturePercent = static_cast<std::uint8_t>(percent(engine));
    status.temperatureDegrees = degrees(engine);
    status.chargingStatus = static_cast<comm::ChargingStatus>(0);
    status.hardwareVersion = static_cast<driver::HardwareVersion>(0);
    return status;
}

test::Result FrameGenerator::Impl::runTest(const test::Run& run) {
    static const std::map<test::Type, const char*> texts{
        {test::Type::voltage, "voltage tests passed"},
        {test::Type::afe, "afe tests passed"},
        {test::Type::fpga, "fpga tests passed"},
        {test::Type::msp, "msp tests passed"},
    };
    const auto found = texts.find(run.type);
    return test::Result{run.type, test::Status::passed,
                        found == texts.end() ? "unknown test" : found->second};
}

StreamList FrameGenerator::Impl::imageInfo() {
    std::lock_guard<std::mutex> lock(mutex);
    return streamList;
}

boost::optional<Probe> FrameGenerator::Impl::probe() {
    std::lock_guard<std::mutex> lock(mutex);
    const auto built = tables.probe();
    return built ? boost::optional<Probe>(*built) : boost::none;
}

// The arguments are copied before the lock is taken, and the tables receive shared ownership of
// the copies, so they do not depend on the caller's objects. Only std::runtime_error becomes the
// returned text; other exceptions pass on to the caller.
boost::optional<std::string> FrameGenerator::Impl::loadScripts(const Probe& probe,
                                                               const UserControlsCalc& userControls,
                                                               const sequence::Script& script,
                                                               const sequence::Sequences& sequences,
                                                               const parameter::Map& parameters) {
    auto sharedScript = std::make_shared<const sequence::Script>(script);
    auto sharedSequences = std::make_shared<const sequence::Sequences>(sequences);
    auto sharedProbe = std::make_shared<const Probe>(probe);
    auto sharedControls = std::make_shared<const UserControlsCalc>(userControls);
    auto sharedParameters = std::make_shared<const parameter::Map>(parameters);
    try {
        std::lock_guard<std::mutex> lock(mutex);
        tables.build(std::move(sharedScript), std::move(sharedSequences), std::move(sharedProbe),
                     std::move(sharedControls), std::move(sharedParameters));
        rebuild();
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return boost::none;
}

bool FrameGenerator::Impl::writeMemory(const comm::hdr& header, const std::uint8_t* data,
                                       std::size_t length) {
    // Bytes beyond header.size are ignored, fewer are refused, and null data is accepted only for
    // an empty write.
    if (header.offset < 0 || length < header.size || (header.size > 0 && data == nullptr))
        return false;
    // The sum is formed in 64 bits so that it cannot wrap. A block may reach 2^31 bytes: offset
    // 2147483647 with size 1 ends at 2147483648 and passes, with size 2 it is refused.
    const std::uint64_t end = static_cast<std::uint64_t>(header.offset) + header.size;
    if (end > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
        return false;
    bool handOver = false;
    {
        std::lock_guard<std::mutex> lock(memoryMutex);
        auto& block = memories[header.block];
        // A write past the end grows the block and zeroes the gap: 4 bytes at offset 16 of an
        // empty block give 20 bytes, the first 16 of them zero. A shorter write does not shrink
        // the block.
        if (block.size() < end)
            block.resize(end, 0);
        std::copy(data, data + header.size, block.begin() + header.offset);
        handOver = header.block == driver::Block::testVector && header.last;
    }
    // Called after the lock is released, because updateTestVector takes memoryMutex itself and one
    // thread cannot lock a std::mutex twice.
    if (handOver)
        updateTestVector();
    return true;
}

const std::uint8_t* FrameGenerator::Impl::readMemory(const comm::hdr& header) {
    if (header.offset < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(memoryMutex);
    const auto found = memories.find(header.block);
    // The whole range must exist: in a block of 100 bytes, offset 90 with size 10 is read, while
    // size 11 gives null.
    const std::uint64_t end = static_cast<std::uint64_t>(header.offset) + header.size;
    if (found == memories.end() || found->second.size() < end)
        return nullptr;
    readCopy.assign(found->second.begin() + header.offset, found->second.begin() + end);
    // A pointer even for an empty range, so that "nothing to read" is not a failure.
    if (readCopy.empty())
        readCopy.reserve(1);
    return readCopy.data();
}

std::uint32_t FrameGenerator::Impl::blockSize(driver::Block block) {
    std::lock_guard<std::mutex> lock(memoryMutex);
    const auto found = memories.find(block);
    return found == memories.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
}

void FrameGenerator::Impl::setRunning(bool run) {
    running.store(run, std::memory_order_release);
    boost::asio::post(worker->context(), [this] { applyRunning(); });
}

// The first upload of a text stores it and returns false; repeating it returns true because the
// file now matches. checkSoftwareVersion compares with the same file, which stays in the directory
// for later runs.
bool FrameGenerator::Impl::requestSoftwareUpdate(const std::uint8_t* data, std::size_t length) {
    const auto path = std::filesystem::path(directory) / "update.md5";
    const std::string text = asText(data, length);
    if (text == readWholeFile(path))
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return false;
}

bool FrameGenerator::Impl::checkSoftwareVersion(const std::uint8_t* first, std::size_t firstLength,
                                                const std::uint8_t* second,
                                                std::size_t secondLength) {
    const std::string stored = readWholeFile(std::filesystem::path(directory) / "update.md5");
    return stored == asText(first, firstLength) || stored == asText(second, secondLength);
}

// The caller must hold mutex, as this reads the tables, the selection and the ellipse and replaces
// streamList and frameState. An empty selection lets every stream through.
void FrameGenerator::Impl::rebuild() {
    StreamList list;
    for (const StreamInfo& item : tables.processOutput().items)
        if (selected.empty() ||
            std::find(selected.begin(), selected.end(), item.streamId) != selected.end())
            list.streams.push_back(item);
    streamList = list;
    // Emitted before the probe is checked, so listeners get the list even when no frame state can
    // be made yet. They run while mutex is held.
    streamListSignal(streamList);
    const auto built = tables.probe();
    if (!built)
        return;
    const table::Table& process = tables.table(driver::Block::processMemory);
    // The previous state goes in as the last argument. frameState changes only once the new state
    // is complete, so an exception here leaves the old one in use.
    auto state = simulator::makeFrameState(streamList, *built, process.data(), process.size(),
                                           tables.processOutput().duplex, ellipse, encoder,
                                           frameState.get());
    {
        std::lock_guard<std::mutex> lock(memoryMutex);
        // Creates an empty log if there is none, so that readMemory finds the block before the
        // first frame; an existing log is left as it is.
        memories[driver::Block::timingLogData];
    }
    frameState = state;
    boost::asio::post(worker->context(), [this, state = std::move(state)]() mutable {
        workerState = std::move(state);
        applyRunning();
    });
}

void FrameGenerator::Impl::applyRunning() {
    if (!frameTimer || !sweepTimer)
        return;
    // The new number makes the handlers of earlier waits return, including one whose timer has
    // already expired and that cancel can no longer stop. If the scanner is running, both slots
    // then start again at counter 0.
    ++chain;
    if (!running.load(std::memory_order_acquire)) {
        frameTimer->cancel();
        sweepTimer->cancel();
        return;
    }
    const auto now = boost::asio::steady_timer::clock_type::now();
    arm(0, 0, now + std::chrono::microseconds(50'000), workerState);
    arm(1, 0, now + std::chrono::microseconds(70'000), workerState);
}

void FrameGenerator::Impl::arm(int slot, std::int32_t counter,
                               boost::asio::steady_timer::time_point expiry,
                               std::shared_ptr<const FrameState> state) {
    boost::asio::steady_timer& timer = slot == 0 ? *frameTimer : *sweepTimer;
    timer.expires_at(expiry);
    timer.async_wait([this, counter, slot, expiry, state = std::move(state),
                      armed = chain](const boost::system::error_code& error) {
        // A cancelled wait may run after the destructor began: touch nothing then.
        if (error || armed != chain)
            return;
        produceFrame(counter, slot, expiry, state);
    });
}

void FrameGenerator::Impl::produceFrame(std::int32_t counter, int slot,
                                        boost::asio::steady_timer::time_point expiry,
                                        const std::shared_ptr<const FrameState>& state) {
    // Returning here without a new wait ends this slot's chain; the next applyRunning can start
    // another.
    if (!state || !simulator::slotRuns(state->mode, slot) ||
        !running.load(std::memory_order_acquire))
        return;
    std::vector<const StreamInfo*> streams;
    for (const StreamInfo& stream : state->streams.streams)
        if (simulator::slotOf(stream.outputInfo.type) == slot)
            streams.push_back(&stream);
    if (streams.empty())
        return;
    const auto n = static_cast<std::int32_t>(streams.size());
    // The slot's streams take turns. The second remainder keeps the index from being negative once
    // the counter has wrapped: with 3 streams, counter -1 gives -1 + 3 = 2.
    const StreamInfo& stream = *streams[static_cast<std::size_t>(((counter % n) + n) % n)];
    // Counted from the planned expiry and not from the current time, so delays do not add up: with
    // a period of 40 ms, a tick planned for 50 ms is followed by one at 90 ms, even if it ran at
    // 55 ms.
    const auto next =
        expiry + std::chrono::microseconds(simulator::tickPeriod(slot, stream.outputInfo));
    // Added as unsigned, because signed overflow is undefined: after 2147483647 comes -2147483648.
    const auto nextCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1);
    // Re-armed first so that the schedule keeps its period whatever this tick costs.
    boost::asio::steady_timer& timer = slot == 0 ? *frameTimer : *sweepTimer;
    timer.expires_at(next);

    // Four records for a frame: start and end of making it as phase 0, start and end of emitting
    // it as phase 1. They reach the log only if the frame has data.
    std::uint8_t records[4 * simulator::timingRecordSize];
    const auto record = [&records](int index, bool start, std::uint32_t phase, std::int32_t frame,
                                   std::uint32_t size) {
        const auto bytes =
            simulator::timingRecord(std::chrono::steady_clock::now(), start, phase, frame, size);
        std::copy(bytes.begin(), bytes.end(), records + index * simulator::timingRecordSize);
    };
    try {
        record(0, true, 0, counter, 0);
        std::shared_ptr<const Image> recorded;
        if (state->inject) {
            std::lock_guard<std::mutex> lock(testVectorMutex);
            if (!testVector.empty())
                recorded = testVector[static_cast<std::uint32_t>(counter) % testVector.size()];
        }
        const auto now =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        simulator::Frame frame = simulator::makeFrame(*state, stream, counter, recorded, now);
        if (frame.data) {
            const auto size = static_cast<std::uint32_t>(frame.data->size());
            const driver::StreamedImage image{static_cast<std::uint32_t>(counter), frame.tag,
                                              frame.data->size(), frame.data, 0};
            record(1, false, 0, counter, 0);
            record(2, true, 1, counter, size);
            imageSignal(image);
            record(3, false, 1, counter, size);
            appendTimingLog(records, sizeof records);
        }
    } catch (const std::exception& error) {
        QOV_LOG(error) << "Simulated frame " << counter << " of stream " << stream.streamId
                       << " skipped: " << error.what();
    }
    // Reached after a failed frame too, so one exception does not end the chain. If the frame took
    // longer than the period, the expiry is already past and the next tick follows at once.
    timer.async_wait([this, nextCounter, slot, next, state,
                      armed = chain](const boost::system::error_code& error) {
        if (error || armed != chain)
            return;
        produceFrame(nextCounter, slot, next, state);
    });
}

// The records go in under one lock, so a reader does not see part of a frame's set.
void FrameGenerator::Impl::appendTimingLog(const std::uint8_t* records, std::size_t length) {
    std::lock_guard<std::mutex> lock(memoryMutex);
    simulator::appendTimingLog(memories[driver::Block::timingLogData], records, length,
                               timingLogLimit);
}

void FrameGenerator::Impl::updateTestVector() {
    std::vector<std::uint8_t> archive;
    {
        std::lock_guard<std::mutex> lock(memoryMutex);
        // The swap takes the archive without copying it and leaves the block empty, so the next
        // upload starts from nothing. The lock is free again before updateImages is called.
        archive.swap(memories[driver::Block::testVector]);
    }
    testData->updateImages(std::move(archive), [this](const driver::TestData::Images& images) {
        setTestVector(images);
    });
}

void FrameGenerator::Impl::setTestVector(const driver::TestData::Images& images) {
    std::lock_guard<std::mutex> lock(testVectorMutex);
    testVector = images;
}

} // namespace qov
