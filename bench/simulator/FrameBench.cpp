// One simulated B frame of 512 samples × 256 lines: fill, tag and checksum, beside the
// baseline of copying the same bytes and checksumming them. The bars and the overlay should
// stay within twice the baseline, the ellipse within thirty times.

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"
#include "core/simulator/Frames.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

namespace {

using namespace qov;

constexpr std::uint32_t samples = 512;
constexpr std::uint32_t lines = 256;
// At one byte per sample a frame takes 512 × 256 = 131072 bytes; the first factor is widened so
// that the product is computed as std::size_t.
constexpr std::size_t size = std::size_t{samples} * lines;

StreamInfo bStream() {
    StreamInfo stream;
    stream.outputInfo.type = DataType::bPreScan;
    stream.outputInfo.compression = CompressionType::none;
    stream.outputInfo.size = Size{samples, lines, 1};
    stream.outputInfo.samplingRate = 20.0;
    stream.outputInfo.lines = {LineInfo{0.0, 0.0, -20.0}, LineInfo{127.0, 127.0, 20.0}};
    return stream;
}

simulator::FrameState state() {
    simulator::FrameState s;
    Probe probe;
    probe.geometry.type = probe::Type::curved;
    probe.geometry.elements = 128;
    probe.geometry.pitch = 300.0;
    probe.geometry.radius = 40.0;
    s.geometry.emplace(probe);
    // The pool is built for the byte count of one frame, 131072, and filed under that same number.
    s.pools.emplace(size, std::make_shared<Pool>(size));
    return s;
}

// Times makeFrame() with its inputs ready: state, stream and recorded image exist before the loop,
// and the counter passes 0, 1, 2 and so on, so that successive frames differ in it.
void produce(benchmark::State& run, const simulator::FrameState& s,
             const std::shared_ptr<const Image>& recorded) {
    const StreamInfo stream = bStream();
    std::int32_t counter = 0;
    for (auto _ : run) {
        simulator::Frame frame = simulator::makeFrame(s, stream, counter++, recorded, 0);
        // Using the checksum keeps the compiler from dropping the work behind it. The frame dies
        // at the end of the iteration, so its release is timed too.
        benchmark::DoNotOptimize(frame.tag->checksum);
    }
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * size));
}

void copyAndChecksum(benchmark::State& run) {
    const std::vector<std::uint8_t> source(size, 0x5a);
    std::vector<std::uint8_t> target(size);
    for (auto _ : run) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(XXH32(target.data(), size, 0));
        // The compiler must assume here that the target is read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * size));
}

void bars(benchmark::State& run) {
    produce(run, state(), nullptr);
}

void barsWithOverlay(benchmark::State& run) {
    const std::vector<std::uint8_t> bytes(size, 0x33);
    // The info comes from the same bStream() that produce() uses, so the recorded image and the
    // produced frame agree on 512 by 256.
    const auto recorded =
        std::make_shared<const Image>(std::make_shared<const DataBlock>(size, bytes.data()), 0u, 0u,
                                      0u, InfoMap::make({{0, bStream().outputInfo}}));
    produce(run, state(), recorded);
}

void ellipse(benchmark::State& run) {
    // Only the ellipse is added to the common state, so the difference from bars() is its cost.
    simulator::FrameState s = state();
    s.ellipse = geometry::Ellipse{Quantity(0.0, UnitType::mm), Quantity(60.0, UnitType::mm),
                                  Quantity(15.0, UnitType::mm), Quantity(8.0, UnitType::mm)};
    produce(run, s, nullptr);
}

} // namespace

BENCHMARK(copyAndChecksum);
BENCHMARK(bars);
BENCHMARK(barsWithOverlay);
BENCHMARK(ellipse);
