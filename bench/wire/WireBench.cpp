// The frame tag is decoded once per frame on the stream thread.

#include "core/image/FrameTag.h"
#include "core/wire/Builder.h"
#include "core/wire/Convert.h"
#include "core/wire/Message.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace qov;

/// A colour frame's tag: 16 gain points, a 4 x 16 grid, one inertial sample and 20 ms of
/// stereo Doppler audio at 8 kHz.
FrameTag typicalTag() {
    // The tag is filled with values that differ by position instead of zeros, so a decode or
    // encode works on varied data of a realistic size.
    FrameTag tag{2, 1700000000123456789ULL, 0x9e3779b9};
    for (int i = 0; i < 16; ++i) {
        // The points run from (-10, 0) at i = 0 to (5, 150) at i = 15.
        tag.tgc.push_back({-10.0 + i, 10.0 * i});
    }
    tag.gridRows = 4;
    tag.gridColumns = 16;
    tag.gridValues.resize(64);
    for (std::size_t i = 0; i < tag.gridValues.size(); ++i) {
        // The largest value is 63 * 3 = 189, so the narrowing cast loses nothing.
        tag.gridValues[i] = static_cast<std::uint8_t>(i * 3);
    }
    InertialData sample;
    sample.timestamp = 1700000000123ULL;
    sample.gyroscopeX = 0.01;
    sample.accelerometerZ = -9.81;
    sample.roll = 1.5;
    sample.temperature = 31;
    sample.orientation = Quaternion{0.99, 0.01, 0.02, 0.03};
    sample.stationary = true;
    tag.inertial.push_back(sample);
    // 20 ms at 8 kHz is 160 samples per channel, 320 for both.
    tag.audio.resize(320);
    for (std::size_t i = 0; i < tag.audio.size(); ++i) {
        // The last sample is 319 * 97 = 30943, still within 16 signed bits.
        tag.audio[i] = static_cast<std::int16_t>(i * 97);
    }
    tag.heartRate = 72.0;
    return tag;
}

void decodeFrameTag(benchmark::State& state) {
    // Encoded once before the loop, so only decoding is timed.
    const std::vector<std::uint8_t> bytes = comm::toBytes(typicalTag());
    for (auto _ : state) {
        benchmark::DoNotOptimize(comm::fromBytes<FrameTag>(bytes.data(), bytes.size()));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(decodeFrameTag);

// A tag at an odd offset of its datagram is read through an aligned copy.
void decodeFrameTagUnaligned(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = comm::toBytes(typicalTag());
    // The tag starts at byte 25, an odd address, while the length passed on is that of the tag
    // alone.
    std::vector<std::uint8_t> datagram(bytes.size() + 24 + 1);
    std::copy(bytes.begin(), bytes.end(), datagram.begin() + 25);
    for (auto _ : state) {
        benchmark::DoNotOptimize(comm::fromBytes<FrameTag>(datagram.data() + 25, bytes.size()));
    }
}
BENCHMARK(decodeFrameTagUnaligned);

void encodeFrameTag(benchmark::State& state) {
    const FrameTag tag = typicalTag();
    // The builder outlives the iterations, so its construction is not timed.
    comm::Builder builder;
    for (auto _ : state) {
        comm::pack(tag, builder);
        benchmark::DoNotOptimize(builder.data());
    }
}
BENCHMARK(encodeFrameTag);

void packCommandMessage(benchmark::State& state) {
    comm::Builder builder;
    std::int32_t id = 0;
    for (auto _ : state) {
        // The id changes with each pass, starting at 1, so no two consecutive messages are the
        // same.
        comm::pack(comm::Message{comm::Command::getStatus, ++id}, builder);
        benchmark::DoNotOptimize(builder.data());
    }
}
BENCHMARK(packCommandMessage);

} // namespace
