// Processors take a pool block per decoded frame, fill it and let it go when the frame
// leaves the cine: the pool must keep up with malloc and allocate nothing once warm.

#include "core/image/DataBlock.h"
#include "core/image/Pool.h"
#include "core/testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qov;

void setAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(testsupport::allocationCount() - before),
                           benchmark::Counter::kAvgIterations);
}

void poolBlock(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source(size, 0x5a);
    auto pool = std::make_shared<Pool>(size);
    { DataBlock warm(pool); } // the first chunk
    const long before = testsupport::allocationCount();
    for (auto _ : state) {
        DataBlock block(pool);
        block.write(source.data(), 0, size);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    setAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The baseline: the same bytes in a buffer of their own.
void mallocBlock(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source(size, 0x5a);
    const long before = testsupport::allocationCount();
    for (auto _ : state) {
        void* buffer = std::malloc(size);
        benchmark::DoNotOptimize(buffer);
        std::memcpy(buffer, source.data(), size);
        benchmark::ClobberMemory();
        std::free(buffer);
    }
    setAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Blocks published as the processors publish them, several in flight.
void poolBlocksInFlight(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source(size, 0x5a);
    auto pool = std::make_shared<Pool>(size);
    std::vector<std::unique_ptr<DataBlock>> inFlight(8);
    std::size_t next = 0;
    for (auto _ : state) {
        auto block = std::make_unique<DataBlock>(pool);
        block->write(source.data(), 0, size);
        inFlight[next] = std::move(block);
        next = (next + 1) % inFlight.size();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

constexpr long frame = 640L * 480;
constexpr long page = 4096;

BENCHMARK(poolBlock)->Arg(page)->Arg(frame);
BENCHMARK(mallocBlock)->Arg(page)->Arg(frame);
BENCHMARK(poolBlocksInFlight)->Arg(page)->Arg(frame);

} // namespace
