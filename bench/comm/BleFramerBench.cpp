// Receiving BLE packets byte by byte, beside a plain loop that copies the same bytes into
// a 2048-byte buffer: the baseline of one run, so the two figures compare directly (the
// framer is meant to stay within three times the loop, and allocates nothing).
#include "core/comm/BleFramer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> stream(std::size_t payload) {
    std::vector<std::uint8_t> out{
        0x2D, 2, 58, 0, std::uint8_t(payload & 0xFF), std::uint8_t(payload >> 8)};
    for (std::size_t i = 0; i < payload; ++i) {
        out.push_back(std::uint8_t(i * 7));
    }
    return out;
}

void framerPush(benchmark::State& state) {
    const auto bytes = stream(std::size_t(state.range(0)));
    qov::comm::BleFramer framer;
    long packets = 0;
    for (auto _ : state) {
        for (const std::uint8_t b : bytes) {
            packets += framer.push(b);
        }
        benchmark::DoNotOptimize(framer.rxPayload());
    }
    benchmark::DoNotOptimize(packets);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(framerPush)->Arg(20)->Arg(185)->Arg(2048);

void baselineCopyLoop(benchmark::State& state) {
    const auto bytes = stream(std::size_t(state.range(0)));
    std::vector<std::uint8_t> buffer(2048);
    for (auto _ : state) {
        std::size_t at = 0;
        for (const std::uint8_t b : bytes) {
            buffer[at] = b;
            at = at + 1 < buffer.size() ? at + 1 : 0;
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(baselineCopyLoop)->Arg(20)->Arg(185)->Arg(2048);

} // namespace
