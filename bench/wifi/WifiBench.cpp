// The link window's frame handling (add and compute, as each frame of the tracked stream
// costs) at 60 frames per second over a full 5 s window, beside a hand loop over the same
// samples (target: within 2x); and the frame-loss record's image handling beside one
// ordered-map lookup and append (target: within 3x).
#include "gui/wifi/FrameLossRecord.h"
#include "gui/wifi/LinkWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr std::uint64_t frameNs = 16666667; // 60 fps
constexpr int windowFrames = 300;           // 5 s

/// Receive times with a small repeating jitter.
std::uint64_t receiveOf(std::int64_t id) {
    return static_cast<std::uint64_t>(id) * frameNs + static_cast<std::uint64_t>(id % 7) * 100000;
}

void linkFrameHandling(benchmark::State& state) {
    qov::wifi::LinkWindow window;
    std::int32_t id = 0;
    for (; id < windowFrames; ++id) {
        window.add({id, static_cast<std::uint64_t>(id) * frameNs, receiveOf(id)});
    }
    for (auto _ : state) {
        window.add({id, static_cast<std::uint64_t>(id) * frameNs, receiveOf(id)});
        benchmark::DoNotOptimize(window.compute(receiveOf(id) + 1000));
        ++id;
    }
}
BENCHMARK(linkFrameHandling);

/// The baseline: the same sums by hand over a window of the same size.
void linkHandLoop(benchmark::State& state) {
    std::vector<std::uint64_t> receive(windowFrames);
    std::int64_t id = 0;
    for (; id < windowFrames; ++id) {
        receive[static_cast<std::size_t>(id)] = receiveOf(id);
    }
    std::size_t head = 0;
    for (auto _ : state) {
        receive[head] = receiveOf(id++);
        head = (head + 1) % receive.size();
        const double f = static_cast<double>(frameNs);
        double sum = 0.0;
        for (std::size_t i = 1; i < receive.size(); ++i) {
            const std::size_t a = (head + i - 1) % receive.size();
            const std::size_t b = (head + i) % receive.size();
            const double gap =
                static_cast<double>(receive[b]) - static_cast<double>(receive[a]) - f;
            sum += gap * gap;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(linkHandLoop);

void frameLossImage(benchmark::State& state) {
    qov::wifi::FrameLossRecord record;
    std::uint32_t id = 0;
    std::uint64_t time = 0;
    for (auto _ : state) {
        id += (id % 50 == 0) ? 2 : 1; // a loss now and then
        record.add(0, id, time += frameNs);
        if (id > 1000000) {
            state.PauseTiming();
            record.clear();
            id = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(record.empty());
}
BENCHMARK(frameLossImage);

/// The baseline: one ordered-map lookup and an append.
void mapLookupAndAppend(benchmark::State& state) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> map{{0, {}}};
    std::uint32_t id = 0;
    for (auto _ : state) {
        id += (id % 50 == 0) ? 2 : 1; // the same ids as the record's
        auto& list = map.find(0)->second;
        list.push_back(id);
        if (list.size() > 1000000) {
            state.PauseTiming();
            list.clear();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(map.size());
}
BENCHMARK(mapLookupAndAppend);

} // namespace
