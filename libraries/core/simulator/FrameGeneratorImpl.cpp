#include "core/simulator/FrameGeneratorImpl.h"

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

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string asText(const std::uint8_t* data, std::size_t length) {
    return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace

FrameGenerator::Impl::Impl(Signals signals_, std::string directory_, Encoder encoder_)
    : worker(std::make_unique<ThreadPool>(1)), signals(signals_), encoder(std::move(encoder_)),
      directory(std::move(directory_)) {
    std::filesystem::create_directories(directory);
    boost::asio::post(worker->context(), [this, &context = worker->context()] {
        frameTimer = std::make_unique<boost::asio::steady_timer>(context);
        sweepTimer = std::make_unique<boost::asio::steady_timer>(context);
    });
    freezeConnection =
        signals.freeze.connect([this](const FreezeInfo& freeze) { setRunning(freeze.running); });
    selectionConnection =
        signals.streamSelection.connect([this](const std::vector<std::uint32_t>& streams) {
            std::lock_guard<std::mutex> lock(mutex);
            selected = streams;
            rebuild();
        });
    ellipseConnection =
        signals.ellipse.connect([this](const boost::optional<geometry::Ellipse>& value) {
            std::lock_guard<std::mutex> lock(mutex);
            ellipse = value;
            rebuild();
        });
}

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
    return boost::none;
}

boost::optional<std::string>
FrameGenerator::Impl::loadScripts(const Probe&, const UserControlsCalc&, const sequence::Script&,
                                  const sequence::Sequences&, const parameter::Map&) {
    return std::string("Tables are not available");
}

bool FrameGenerator::Impl::writeMemory(const comm::hdr& header, const std::uint8_t* data,
                                       std::size_t length) {
    if (header.offset < 0 || length < header.size || (header.size > 0 && data == nullptr))
        return false;
    const std::uint64_t end = static_cast<std::uint64_t>(header.offset) + header.size;
    if (end > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
        return false;
    bool handOver = false;
    {
        std::lock_guard<std::mutex> lock(memoryMutex);
        auto& block = memories[header.block];
        if (block.size() < end)
            block.resize(end, 0);
        std::copy(data, data + header.size, block.begin() + header.offset);
        handOver = header.block == driver::Block::testVector && header.last;
    }
    if (handOver)
        updateTestVector();
    return true;
}

const std::uint8_t* FrameGenerator::Impl::readMemory(const comm::hdr& header) {
    if (header.offset < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(memoryMutex);
    const auto found = memories.find(header.block);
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

void FrameGenerator::Impl::rebuild() {}

void FrameGenerator::Impl::applyRunning() {}

void FrameGenerator::Impl::updateTestVector() {
    std::lock_guard<std::mutex> lock(memoryMutex);
    memories[driver::Block::testVector].clear();
}

} // namespace qov
