// The simulated scanner on its real timers over the authored bundle, 3 s per iteration (one
// iteration at the benchmarks' usual minimum time; the quarter second is the smoke run's
// size): frames per second of each stream, the longest tick (from the timing log's first to
// last record of a frame) and allocations per frame. The B stream runs at 20 frames per
// second when alone.

#include "bench/support/TableFixtures.h"
#include "core/image/FrameTag.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/tests/Signals.h"
#include "core/testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace qov;

/// Runs the scanner for `state.range(0)` ms per iteration on every stream or on the B
/// stream alone.
void realTimers(benchmark::State& state, bool bAlone) {
    const std::chrono::milliseconds running(state.range(0));
    const auto directory = std::filesystem::temp_directory_path() / "qov-simulator-timer-bench";
    simulatortest::GeneratorSignals s;
    const std::unique_ptr<FrameGenerator> owned = s.make(directory.string());
    FrameGenerator& machine = *owned;
    const auto error =
        machine.loadScripts(benchsupport::v2Probe(), UserControlsCalc{}, benchsupport::fullScript(),
                            benchsupport::loadSequences("sequences-full.yml"),
                            benchsupport::loadParameters("parameters-color.yml"));
    if (error) {
        state.SkipWithError(error->c_str());
        return;
    }
    std::vector<std::uint32_t> selection;
    for (const StreamInfo& stream : machine.getImageInfo().streams)
        if (bAlone && stream.outputInfo.type == DataType::bPreScan)
            selection.push_back(stream.streamId);
    s.selection(selection);
    std::mutex mutex;
    std::map<std::uint32_t, int> perStream;
    std::atomic<long> firstFrameAllocations{-1};
    boost::signals2::scoped_connection connection =
        machine.streamedImageSignal().connect([&](const driver::StreamedImage& image) {
            if (firstFrameAllocations.load() < 0)
                firstFrameAllocations = testsupport::allocationCount();
            std::lock_guard<std::mutex> lock(mutex);
            ++perStream[image.tag->streamId];
        });
    for (auto _ : state) {
        machine.runStopSequence(true);
        std::this_thread::sleep_for(running);
        machine.runStopSequence(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long allocations = testsupport::allocationCount() - firstFrameAllocations.load();
    int frames = 0;
    for (const auto& [id, count] : perStream) {
        state.counters["fps stream " + std::to_string(id)] =
            count / (std::chrono::duration<double>(running).count() *
                     static_cast<double>(state.iterations()));
        frames += count;
    }
    // Four records per frame: the first starts producing, the last ends emitting.
    const std::uint32_t records = machine.getBlockSize(driver::Block::timingLogData) / 40;
    const auto timeOf = [&machine](std::uint32_t index) {
        const std::uint8_t* record = machine.readMemory(comm::hdr{
            driver::Block::timingLogData, static_cast<std::int32_t>(index * 40), 40, false});
        std::uint64_t ns = 0;
        std::uint32_t seconds = 0;
        std::memcpy(&ns, record, 8);
        std::memcpy(&seconds, record + 8, 4);
        return static_cast<double>(seconds) * 1e3 + static_cast<double>(ns) / 1e6;
    };
    double worst = 0.0;
    for (std::uint32_t first = 0; first + 4 <= records; first += 4)
        worst = std::max(worst, timeOf(first + 3) - timeOf(first));
    state.counters["worst tick ms"] = worst;
    state.counters["allocs per frame after the first"] =
        frames > 1 ? static_cast<double>(allocations) / (frames - 1) : 0.0;
    std::filesystem::remove_all(directory);
}

void everyStream(benchmark::State& state) {
    realTimers(state, false);
}
void bStreamAlone(benchmark::State& state) {
    realTimers(state, true);
}

} // namespace

BENCHMARK(everyStream)->Arg(3000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bStreamAlone)->Arg(3000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
