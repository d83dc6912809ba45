// Cost of storing one pair in a full cine, against a short cine and against one copy of a
// sweep, in the same run. Each takes its span in seconds, 20 and 1: the smoke run picks 1,
// since each run first fills the store to its steady state.

#include "core/cine/FrameStore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace qov;

constexpr std::uint64_t nanosPerSecond = 1000000000;

ImageInfo stream(DataType type) {
    ImageInfo info;
    info.type = type;
    info.size = Size{64, 4, 1};
    return info;
}

/// Three B/Color streams at 60 acquisitions per second, trimmed to `state.range(0)` s.
void BM_AddAndTrimBColor(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const auto map = InfoMap::make({{1, stream(DataType::bPreScan)},
                                    {2, stream(DataType::colorPreScan)},
                                    {3, stream(DataType::needlePreScan)}});
    cine::FrameStore store;
    std::uint64_t time = 100 * nanosPerSecond;
    std::uint32_t id = 0;
    const auto addOne = [&] {
        const std::uint32_t key = id % 3 + 1;
        if (key == 1) {
            time += nanosPerSecond / 60;
        }
        const auto image = std::make_shared<const Image>(nullptr, key, id++, time + key, map);
        store.add(image, image);
        store.trimToSeconds(seconds);
    };
    // Fill to the steady state first.
    for (int i = 0; i < seconds * 60 * 3 + 300; ++i) {
        addOne();
    }
    for (auto _ : state) {
        addOne();
    }
    state.counters["pairs"] = static_cast<double>(store.size());
}
BENCHMARK(BM_AddAndTrimBColor)->Arg(1)->Arg(20);

/// 4 ms spectrum strips (250 per second) on a sweep trimmed to `state.range(0)` s.
void BM_AddAndTrimSpectrum(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    ImageInfo info = stream(DataType::pwSpectrum);
    info.spectral = SpectralInfo{100, 1000, sequence::DuplexMode::mono};
    const auto map = InfoMap::make({{5, info}});
    cine::FrameStore store;
    std::uint64_t time = 100 * nanosPerSecond;
    std::uint32_t id = 0;
    const auto addOne = [&] {
        time += 4000000;
        const auto image = std::make_shared<const Image>(nullptr, 5, id++, time, map);
        store.add(image, image);
        store.trimToSeconds(seconds);
    };
    for (int i = 0; i < seconds * 250 + 50; ++i) {
        addOne();
    }
    for (auto _ : state) {
        addOne();
    }
    state.counters["sweep"] = static_cast<double>(store.index().sweeps().back()->size());
}
BENCHMARK(BM_AddAndTrimSpectrum)->Arg(20)->Arg(1);

/// Baseline: one copy of a sweep of `state.range(0)` s (5000 images for 20 s).
void BM_CopySweep(benchmark::State& state) {
    const auto map = InfoMap::make({{5, stream(DataType::pwSpectrum)}});
    std::vector<Image> sweep;
    for (std::uint32_t i = 0; i < state.range(0) * 250; ++i) {
        sweep.emplace_back(nullptr, 5, i, std::uint64_t{i} * 4000000, map);
    }
    for (auto _ : state) {
        auto copy = std::make_shared<const std::vector<Image>>(sweep);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopySweep)->Arg(20)->Arg(1);

} // namespace
