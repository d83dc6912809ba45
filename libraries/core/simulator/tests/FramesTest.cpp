/*
 * Checks the pure building blocks behind simulated frames, with no timers or threads. A FrameState
 * carries what the frame functions share: probe geometry, ellipse, auto-gain flags, buffer pools
 * and encoder. fillFrame draws a pattern chosen by data type and frame counter, makeTag describes
 * the bytes, and makeFrame joins both with recorded images and compression. Further cases cover
 * the tick periods and slots, the timing log's record format and trimming, and makeFrameState,
 * which derives the state from streams, probe and processing memory.
 */
#include "core/simulator/Frames.h"
#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/log/Hub.h"
#include "core/probe/Probe.h"
#include "core/sequence/SequenceInfo.h"
#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace qov::simulator {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The rate of 20 MHz and 1540 m/s put samples 1540 / (2 × 20,000,000) m = 0.0385 mm apart in
// depth, which the ellipse and gain-curve cases rely on. The two lines run from 0 to 127 to span
// the 128 elements of linearProbe.
ImageInfo infoOf(DataType type, std::uint32_t samples, std::uint32_t lines,
                 std::uint32_t sampleSize = 1) {
    ImageInfo info;
    info.type = type;
    info.compression = CompressionType::none;
    info.size = Size{samples, lines, sampleSize};
    info.samplingRate = 20.0;
    info.vsound = 1540.0;
    info.lines = {LineInfo{0.0, 0.0, 0.0}, LineInfo{127.0, 127.0, 0.0}};
    return info;
}

StreamInfo streamOf(const ImageInfo& info, std::uint32_t id = 0) {
    StreamInfo stream;
    stream.outputInfo = info;
    stream.streamId = id;
    return stream;
}

/// A linear array of 128 elements at 300 µm with no lens: x = (element − 63.5) × 0.3 mm.
Probe linearProbe() {
    Probe probe;
    probe.geometry.type = probe::Type::linear;
    probe.geometry.elements = 128;
    probe.geometry.pitch = 300.0;
    return probe;
}

/// Runs of a value: {{255, 25}, {0, 5}} is 25 × 255 then 5 × 0.
template <class T>
std::vector<T> runs(std::initializer_list<std::pair<T, int>> parts) {
    std::vector<T> out;
    for (const auto& [value, count] : parts)
        out.insert(out.end(), static_cast<std::size_t>(count), value);
    return out;
}

// Reads one row as samples of type T. The copy through memcpy avoids reading a byte buffer through
// a pointer of another type. The frame must hold at least (rowIndex + 1) × samples × sizeof(T)
// bytes, as nothing checks it here.
template <class T>
std::vector<T> row(const Bytes& frame, std::size_t rowIndex, std::size_t samples) {
    std::vector<T> out(samples);
    std::memcpy(out.data(), frame.data() + rowIndex * samples * sizeof(T), samples * sizeof(T));
    return out;
}

/// Fills a frame inside a larger buffer and checks that nothing past the frame changed.
Bytes fill(const FrameState& state, const ImageInfo& info, std::int32_t counter, std::size_t size) {
    // The 64 extra bytes of 0xa5 act as a guard: fillFrame is told only about size bytes, so a
    // changed guard byte reveals an overrun. The guard is cut off before the frame is returned.
    Bytes buffer(size + 64, 0xa5);
    fillFrame(state, info, counter, buffer.data(), size);
    EXPECT_EQ(Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end()),
              Bytes(64, 0xa5))
        << "the fill wrote past its block";
    buffer.resize(size);
    return buffer;
}

// Takes the size that the description itself asks for; the overload above lets a case pass a
// shorter block.
Bytes fill(const FrameState& state, const ImageInfo& info, std::int32_t counter) {
    return fill(state, info, counter, static_cast<std::size_t>(frameSize(info)));
}

TEST(SimulatedFrames, BarsScrollOneSamplePerFrame) {
    const FrameState state;
    const auto b = infoOf(DataType::bPreScan, 30, 2);
    // Bars are 25 samples bright and 25 dark, a period of 50, so a 30-sample row shows 25 bright
    // and only 5 dark. Odd rows are black.
    Bytes frame = fill(state, b, 0);
    EXPECT_EQ(row<std::uint8_t>(frame, 0, 30), runs<std::uint8_t>({{255, 25}, {0, 5}}));
    EXPECT_EQ(row<std::uint8_t>(frame, 1, 30), Bytes(30, 0));
    // The shift is taken modulo the smaller of the width and the period.
    EXPECT_EQ(fill(state, b, 30), frame);
    // With a shift of 29, sample i shows pattern position i − 29. Samples 0 to 3 fall on the tail
    // of the previous bright bar, 4 to 28 on its dark gap, and sample 29 starts the next bar.
    frame = fill(state, b, 29);
    EXPECT_EQ(row<std::uint8_t>(frame, 0, 30), runs<std::uint8_t>({{255, 4}, {0, 25}, {255, 1}}));

    // A row wider than the period shows the repeat: a shift of 3 gives 3 dark, 25 bright, 25 dark,
    // and the first 7 samples of the next bright bar.
    const auto wide = infoOf(DataType::mPreScan, 60, 3);
    frame = fill(state, wide, 3);
    EXPECT_EQ(row<std::uint8_t>(frame, 0, 60),
              runs<std::uint8_t>({{0, 3}, {255, 25}, {0, 25}, {255, 7}}));
    EXPECT_EQ(row<std::uint8_t>(frame, 2, 60), row<std::uint8_t>(frame, 0, 60));
}

TEST(SimulatedFrames, BarsUseTheSampleWidthOfTheirType) {
    const FrameState state;
    // Signed types swing between their largest and smallest values, while the blank odd rows are
    // 0, the middle of the range, not the low value of the bars.
    Bytes frame = fill(state, infoOf(DataType::rf, 30, 2, 2), 0);
    EXPECT_EQ(row<std::int16_t>(frame, 0, 30), runs<std::int16_t>({{32767, 25}, {-32768, 5}}));
    EXPECT_EQ(row<std::int16_t>(frame, 1, 30), std::vector<std::int16_t>(30, 0));
    frame = fill(state, infoOf(DataType::iq, 30, 1, 4), 0);
    EXPECT_EQ(row<std::int32_t>(frame, 0, 30),
              runs<std::int32_t>({{std::numeric_limits<std::int32_t>::max(), 25},
                                  {std::numeric_limits<std::int32_t>::min(), 5}}));
    frame = fill(state, infoOf(DataType::bPostScan, 30, 1, 4), 0);
    EXPECT_EQ(row<std::uint32_t>(frame, 0, 30), runs<std::uint32_t>({{0xffffffffu, 25}, {0, 5}}));
}

// The expectations sit in fill, which checks the guard bytes, so these calls need no assertion of
// their own. The 30 × 3 post-scan frame with 1-byte samples is 90 bytes, less than one row of 30
// four-byte samples. The iq frame is 7 × 5 × 2 = 70 bytes, which holds two and a half rows of 28
// bytes.
TEST(SimulatedFrames, FillsStayInsideTheirBlock) {
    const FrameState state;
    // Descriptions whose sample size is smaller than the pattern's, and a block cut short.
    fill(state, infoOf(DataType::bPostScan, 30, 3, 1), 5);
    fill(state, infoOf(DataType::iq, 7, 5, 2), 1);
    fill(state, infoOf(DataType::bPreScan, 30, 4), 0, 70);
    fill(state, infoOf(DataType::colorPreScan, 30, 9), 0, 100);
}

TEST(SimulatedFrames, ColourShowsThreeBands) {
    const FrameState state;
    // The colour value is 127 plus four times the counter, so frame 1 gives 131.
    const std::uint8_t v = 4 * 1 + 127;
    EXPECT_EQ(fill(state, infoOf(DataType::colorPreScan, 9, 3), 1), Bytes(27, v));

    // Two lines are too few for three bands: only the middle third of the first row, samples 3 to
    // 5, is coloured and the rest stays at the neutral 127.
    Bytes expected(18, 127);
    std::fill(expected.begin() + 3, expected.begin() + 6, v);
    EXPECT_EQ(fill(state, infoOf(DataType::strainPreScan, 9, 2), 1), expected);

    const Bytes tall = fill(state, infoOf(DataType::colorPreScan, 6, 9), 40);
    // The step wraps at 128: 4 × 40 = 160 leaves 32, giving 159. The largest step is 124, so the
    // value peaks at 251 and still fits a byte.
    const std::uint8_t v40 = (4 * 40) % 128 + 127;
    // Nine rows make three bands of three. The outer bands span the full width but leave the row
    // next to the middle band neutral; the middle band colours only samples 2 and 3, the central
    // third of six.
    const std::vector<Bytes> rows{Bytes(6, v40),
                                  Bytes(6, v40),
                                  Bytes(6, 127),
                                  {127, 127, v40, v40, 127, 127},
                                  {127, 127, v40, v40, 127, 127},
                                  {127, 127, v40, v40, 127, 127},
                                  Bytes(6, 127),
                                  Bytes(6, v40),
                                  Bytes(6, v40)};
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(row<std::uint8_t>(tall, r, 6), rows[r]) << "row " << r;
}

// Puts an ellipse under the linear probe, centred at x = 0 and 10 mm deep, with semi-axes of 8 and
// 2 mm. Its centre depth is given in cm and the rest in mm, so the fill must convert units. The
// frame of 512 samples reaches 19.712 mm, deep enough for the whole shape at every angle.
// Positions in millimetres are turned into a line and a sample to probe single pixels.
class EllipseFrames : public ::testing::Test {
protected:
    FrameState state;
    ImageInfo info = infoOf(DataType::bPreScan, 512, 128);
    // 38.5 µm per sample at 20 MHz and 1540 m/s.
    static constexpr double mmPerSample = 0.0385;

    void SetUp() override {
        state.geometry.emplace(linearProbe());
        state.ellipse = geometry::Ellipse{Quantity(0.0, UnitType::mm), Quantity(1.0, UnitType::cm),
                                          Quantity(8.0, UnitType::mm), Quantity(2.0, UnitType::mm)};
    }
    static std::size_t lineAt(double xMm) { return static_cast<std::size_t>(63.5 + xMm / 0.3); }
    // A depth of 10 mm gives sample 259. Depths must stay below 19.712 mm, the end of a line, or
    // the lookup would run into the next one.
    static std::size_t sampleAt(double yMm) { return static_cast<std::size_t>(yMm / mmPerSample); }
    std::uint8_t at(const Bytes& frame, double xMm, double yMm) const {
        // Lines are stored one after another, 512 samples each; the factor has to match the sample
        // count in info.
        return frame[lineAt(xMm) * 512 + sampleAt(yMm)];
    }
};

TEST_F(EllipseFrames, InsideIsBlackAndTheShapeTurnsFiveDegreesPerFrame) {
    const Bytes first = fill(state, info, 0);
    EXPECT_EQ(at(first, 0.0, 10.0), 0);
    EXPECT_EQ(at(first, 6.0, 10.0), 0); // along the long axis
    EXPECT_EQ(at(first, 0.0, 13.0), 255);
    EXPECT_EQ(at(first, 0.0, 1.0), 255);
    EXPECT_EQ(at(first, 10.0, 10.0), 255);

    // 18 frames later the long axis stands upright.
    const Bytes turned = fill(state, info, 18);
    // 18 × 5 = 90 degrees swap the axes: the point 6 mm sideways is now beyond the 2 mm semi-axis,
    // and the one 3 mm deeper is within the 8 mm one.
    EXPECT_EQ(at(turned, 6.0, 10.0), 255);
    EXPECT_EQ(at(turned, 0.0, 13.0), 0);
    // 72 × 5 = 360 degrees, a full turn, so the whole frame has to repeat byte for byte.
    EXPECT_EQ(fill(state, info, 72), first);
}

TEST_F(EllipseFrames, ColourIgnoresTheEllipseAndBadUnitsThrow) {
    // The fixture's ellipse is set, yet the colour frame equals the one drawn without it, with 131
    // for frame 1.
    EXPECT_EQ(fill(state, infoOf(DataType::colorPreScan, 9, 3), 1), Bytes(27, 131));
    // A plain number has no length unit, so the ellipse can't be placed in millimetres and the
    // fill must throw instead of drawing with a wrong scale.
    state.ellipse->semiAxisA = Quantity(8.0);
    Bytes frame(512 * 128);
    EXPECT_NE(qov::test::errorOf([&] { fillFrame(state, info, 0, frame.data(), frame.size()); }),
              "no error");
}

TEST(SimulatedFrames, TagsCarryTheChecksumAndPerTypeExtras) {
    FrameState state;
    DataBlock data(6, "abcdef");
    const auto b = makeTag(state, streamOf(infoOf(DataType::bPreScan, 3, 2), 4), 57, data, 99);
    EXPECT_EQ(b->streamId, 4u);
    EXPECT_EQ(b->timestamp, 99u);
    // The checksum is XXH32 with seed 0 over the data bytes; whoever verifies a frame needs the
    // same seed.
    EXPECT_EQ(b->checksum, XXH32("abcdef", 6, 0));
    // Counter 57 gives 47, so the counter is wrapped before it is added to the base rate.
    EXPECT_EQ(b->heartRate, 47.0);
    EXPECT_FALSE(b->needle);
    EXPECT_TRUE(b->audio.empty() && b->gridValues.empty() && b->tgc.empty());

    const auto needle =
        makeTag(state, streamOf(infoOf(DataType::needlePreScan, 60, 30)), 0, data, 0);
    ASSERT_TRUE(needle->needle);
    // The needle runs from one third to two thirds of the frame, as line and sample: 30 lines give
    // 10 and 20, 60 samples give 20 and 40.
    EXPECT_EQ(*needle->needle, (NeedlePos{{10.0, 20.0}, {20.0, 40.0}}));
    EXPECT_EQ(needle->heartRate, 0.0);
}

TEST(SimulatedFrames, SpectrumAudioContinuesAcrossFrames) {
    FrameState state;
    auto pw = infoOf(DataType::pwSpectrum, 64, 100);
    pw.spectral = SpectralInfo{50, 200, sequence::DuplexMode::duplex};
    // In slot 1 the period comes from the spectrum: 100 lines × 200 = 20,000 µs. Slot 0 ignores it
    // and keeps the fixed 50,000 µs.
    EXPECT_EQ(tickPeriod(1, pw), 20'000);
    EXPECT_EQ(tickPeriod(0, pw), 50'000);
    DataBlock data(1, "x");
    const auto first = makeTag(state, streamOf(pw), 0, data, 0);
    // The tick of 20,000 µs holds 400 sound samples 50 µs apart, and two interleaved channels make
    // 800 values. Index 2 × i is the first channel and 2 × i + 1 the second.
    ASSERT_EQ(first->audio.size(), 800u);
    // Period of 20 samples; the second channel leads by a quarter.
    EXPECT_EQ(first->audio[0], 0);
    EXPECT_EQ(first->audio[1], 32767);
    EXPECT_EQ(first->audio[2 * 5], 32767);
    EXPECT_EQ(first->audio[2 * 5 + 1], 0);
    EXPECT_EQ(first->audio[2 * 15], -32767);
    const auto second = makeTag(state, streamOf(pw), 1, data, 0);
    ASSERT_EQ(second->audio.size(), 800u);
    // 400 samples are exactly 20 periods of 20, so a second frame that continues the tone has its
    // peak at sample 5 again.
    EXPECT_EQ(second->audio[2 * 5], 32767);
    EXPECT_EQ(second->audio[2 * 5 + 1], 0);

    // The sample count divides the tick by prp, so zero has to be caught and yields no audio.
    pw.spectral->prp = 0;
    EXPECT_TRUE(makeTag(state, streamOf(pw), 0, data, 0)->audio.empty());
    pw.spectral->lrp = 0;
    EXPECT_EQ(tickPeriod(1, pw), 50'000) << "a zero period would spin the worker";
}

TEST(SimulatedFrames, AutoGainStreamsCarryAGridAndACurve) {
    FrameState state;
    // Maps stream ids to their auto-gain flag. Stream 4 is listed but switched off, so its tag
    // must carry no grid, just as for an unlisted stream.
    state.autoGain = {{3, 1}, {4, 0}};
    DataBlock data(1, "x");
    EXPECT_TRUE(makeTag(state, streamOf(infoOf(DataType::bPreScan, 512, 2), 4), 0, data, 0)
                    ->gridValues.empty());
    const auto tag = makeTag(state, streamOf(infoOf(DataType::bPreScan, 512, 2), 3), 0, data, 0);
    EXPECT_EQ(tag->gridRows, 3);
    EXPECT_EQ(tag->gridColumns, 10);
    ASSERT_EQ(tag->gridValues.size(), 30u);
    // The grid is stored row by row, ten values each, so indices 0, 10 and 20 are the first column
    // of its three rows.
    EXPECT_EQ(tag->gridValues[0], 50);
    EXPECT_EQ(tag->gridValues[10], 41);
    EXPECT_EQ(tag->gridValues[20], 45);
    ASSERT_EQ(tag->tgc.size(), 10u);
    // 512 samples at 20 MHz and 1540 m/s reach 19.712 mm.
    EXPECT_DOUBLE_EQ(tag->tgc[0].v, 40.0);
    // The ten curve points sit at the middle of ten equal depth steps: the first at 5 % of 19.712
    // mm, about 0.986 mm, the last at 95 %, about 18.726 mm. The gain swings around 20 by up to 20
    // and ends near 10.92.
    EXPECT_DOUBLE_EQ(tag->tgc[0].d, 19.712 * 0.05);
    EXPECT_NEAR(tag->tgc[9].v, 20.0 * std::sin(1.85 * 3.14159265358979) + 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(tag->tgc[9].d, 19.712 * 0.95);
}

TEST(SimulatedFrames, CompressedFramesAreTaggedOverTheEncodedBytes) {
    FrameState state;
    std::vector<std::tuple<int, int, int, CompressionType>> calls;
    // Stands in for a real encoder: it records its arguments and returns 3 bytes, so a checksum
    // over the raw frame couldn't match. The first byte must already be 255, which shows that the
    // pattern is drawn before encoding.
    state.encoder = [&calls](const std::uint8_t* data, int samples, int lines, int quality,
                             CompressionType type) {
        calls.emplace_back(samples, lines, quality, type);
        EXPECT_EQ(data[0], 255);
        return DataBlock(3, "jpg");
    };
    auto info = infoOf(DataType::bPreScan, 40, 4);
    info.compression = CompressionType::jpeg;
    // Pools are keyed by the uncompressed frame size in bytes, here 40 × 4 = 160.
    state.pools.emplace(160, std::make_shared<Pool>(160));
    const Frame frame = makeFrame(state, streamOf(info), 0, nullptr, 5);
    ASSERT_TRUE(frame.data);
    EXPECT_EQ(frame.data->size(), 3u);
    EXPECT_EQ(frame.tag->checksum, XXH32("jpg", 3, 0));
    EXPECT_EQ(calls, (decltype(calls){{40, 4, 90, CompressionType::jpeg}}));

    // No pool for a size means no frame.
    info.size.numberOfLines = 5;
    EXPECT_FALSE(makeFrame(state, streamOf(info), 0, nullptr, 5).data);
}

TEST(SimulatedFrames, RecordedFramesCoverTheTopLeftCorner) {
    FrameState state;
    state.pools.emplace(40, std::make_shared<Pool>(40));
    const auto info = infoOf(DataType::elementPreScan, 10, 4);
    // The recorded image is 3 samples wide and 6 lines high, the frame 10 by 4. Only the overlap
    // of 3 by 4 is copied, so recorded rows 4 and 5, values 112 to 117, don't appear.
    const auto recordedInfo = infoOf(DataType::bPreScan, 3, 6);
    Bytes recordedBytes(18);
    for (std::size_t i = 0; i < recordedBytes.size(); ++i)
        recordedBytes[i] = static_cast<std::uint8_t>(100 + i);
    const auto recorded = std::make_shared<const Image>(
        std::make_shared<const DataBlock>(recordedBytes.size(), recordedBytes.data()), 0u, 0u, 0u,
        InfoMap::make({{0, recordedInfo}}));
    const Frame frame = makeFrame(state, streamOf(info), 0, recorded, 0);
    ASSERT_TRUE(frame.data);
    const Bytes bytes(frame.data->data(), frame.data->data() + 40);
    for (std::size_t r = 0; r < 4; ++r) {
        const Bytes corner(bytes.begin() + static_cast<std::ptrdiff_t>(r * 10),
                           bytes.begin() + static_cast<std::ptrdiff_t>(r * 10 + 3));
        // Each side advances by its own row length: row 1 of the frame starts at byte 10 but takes
        // recorded bytes 3 to 5, the values 103 to 105.
        EXPECT_EQ(corner, Bytes(recordedBytes.begin() + static_cast<std::ptrdiff_t>(r * 3),
                                recordedBytes.begin() + static_cast<std::ptrdiff_t>(r * 3 + 3)));
        EXPECT_EQ(bytes[r * 10 + 3], r % 2 == 0 ? 255 : 0) << "the fill stays beside it";
    }
    // The checksum covers the frame after the recorded corner was laid over it, so it has to be
    // computed last.
    EXPECT_EQ(frame.tag->checksum, XXH32(bytes.data(), bytes.size(), 0));

    // A recorded block shorter than its description is read only as far as it goes.
    const auto truncated =
        std::make_shared<const Image>(std::make_shared<const DataBlock>(4, recordedBytes.data()),
                                      0u, 0u, 0u, InfoMap::make({{0, recordedInfo}}));
    const Frame cut = makeFrame(state, streamOf(info), 0, truncated, 0);
    // Four recorded bytes fill the corner of row 0 and one sample of row 1; sample 3 is past the
    // recorded width and keeps the bar's 255.
    EXPECT_EQ(Bytes(cut.data->data(), cut.data->data() + 4), Bytes({100, 101, 102, 255}));
    EXPECT_EQ(cut.data->data()[10], 103);
    // Sample 1 of row 1 has no recorded byte left, so the odd row's black fill stays.
    EXPECT_EQ(cut.data->data()[11], 0);
}

TEST(SimulatedFrames, TimingRecordLayout) {
    // The seconds need 33 bits on purpose: 0x123456789 is stored as 0x23456789, low byte first.
    // The total in nanoseconds still fits a signed 64-bit count.
    const auto time = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(std::int64_t{0x1'2345'6789} * 1'000'000'000 + 987'654'321));
    const auto record = timingRecord(time, true, 1, -2, 0x01020304);
    // The fields add up to 40 bytes, all little-endian. The counter −2 appears in two's complement
    // as fe ff ff ff, and the padding must be zero for the records to compare equal.
    const Bytes expected{0xb1, 0x68, 0xde, 0x3a, 0, 0, 0, 0, // 987654321 ns
                         0x89, 0x67, 0x45, 0x23,             // seconds, cut to 32 bits
                         0,    0,    0,    0,    4, 1, 0, 0, // kind, start, padding
                         1,    0,    0,    0,                // phase
                         0xfe, 0xff, 0xff, 0xff,             // frame counter
                         4,    3,    2,    1,                // size
                         0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(Bytes(record.begin(), record.end()), expected);
    // Byte 17 tells the start of an emission from its end, so it drops to 0 when the flag is
    // false.
    EXPECT_EQ(timingRecord(time, false, 0, 0, 0)[17], 0);
}

TEST(SimulatedFrames, TheTimingLogTrimsOnlyAtRecordBoundaries) {
    // Record r holds 40 bytes of value r, written in pieces that end inside records; the
    // log keeps at most ten records.
    constexpr std::size_t limit = 10 * timingRecordSize;
    Bytes written;
    for (int r = 0; r < 60; ++r)
        written.insert(written.end(), timingRecordSize, static_cast<std::uint8_t>(r));
    // The lengths avoid the 40-byte raster: 7, then 47, 60, 153, and so on. Appends thus end in
    // mid-record, and a trim may come while the newest record is incomplete.
    const std::size_t pieces[] = {7, 40, 13, 93, 1, 160, 27};
    Bytes log;
    std::size_t at = 0;
    for (std::size_t i = 0; at < written.size(); ++i) {
        // Cycles through the lengths and shortens the final piece, so that exactly the 60 records
        // are written.
        const std::size_t n = std::min(pieces[i % std::size(pieces)], written.size() - at);
        appendTimingLog(log, written.data() + at, n, limit);
        at += n;
        ASSERT_LE(log.size(), limit);
        // Read as the driver does, from offset 0: whole records, in order, the last one
        // maybe still arriving.
        for (std::size_t offset = 0; offset < log.size(); offset += timingRecordSize) {
            const std::size_t end = std::min(offset + timingRecordSize, log.size());
            // Bytes of one record share a value. A trim that cut inside a record would shift the
            // raster and mix two values between an offset and its end.
            ASSERT_TRUE(std::all_of(log.begin() + offset, log.begin() + end,
                                    [&](std::uint8_t b) { return b == log[offset]; }))
                << "record at " << offset << " after " << at << " bytes";
            if (offset > 0) {
                // Consecutive values differ by one, so a record lost from the middle would show;
                // only the oldest may go.
                ASSERT_EQ(log[offset], log[offset - timingRecordSize] + 1);
            }
        }
    }
    ASSERT_EQ(log.size() % timingRecordSize, 0u);
    EXPECT_EQ(log.back(), 59);
    // A single write past the limit keeps only its newest whole records.
    log.clear();
    appendTimingLog(log, written.data(), 20 * timingRecordSize, limit);
    // Of 20 records, 13 to 19 remain. A trim goes below the limit of ten records, leaving room for
    // three more before the next one.
    ASSERT_EQ(log.size(), 7 * timingRecordSize);
    EXPECT_EQ(log.front(), 13);
}

TEST(SimulatedFrames, SlotsAndModes) {
    // Slot 0 and slot 1 each have their own tick; types without a slot are not produced by either.
    const std::vector<std::pair<DataType, boost::optional<int>>> slots{
        {DataType::bPreScan, 0},
        {DataType::bPostScan, boost::none},
        {DataType::needlePreScan, 0},
        {DataType::colorPreScan, 0},
        {DataType::mPreScan, 1},
        {DataType::pwSpectrum, 1},
        {DataType::vibroElastographyImage, boost::none},
        {DataType::strainPreScan, 0},
        {DataType::elementPreScan, 0},
        {DataType::rf, boost::none},
        {DataType::iq, boost::none}};
    for (const auto& [type, slot] : slots)
        EXPECT_EQ(slotOf(type), slot) << static_cast<int>(type);
    // Mode 0 runs both slots, 1 only the second and 2 only the first. Other values, negative ones
    // included, run neither.
    const std::vector<std::tuple<int, bool, bool>> modes{
        {0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}, {-1, false, false}};
    for (const auto& [mode, frame, sweep] : modes) {
        EXPECT_EQ(slotRuns(mode, 0), frame) << mode;
        EXPECT_EQ(slotRuns(mode, 1), sweep) << mode;
    }
}

TEST(SimulatedFrames, FrameStateReadsTheProcessingBlocks) {
    // Two blocks of 8592 bytes, one per stream. As used here, a block holds its step count at byte
    // 8576 and its steps 536 bytes apart from the start; byte 16 of the stream step is the
    // auto-gain flag.
    Bytes process(2 * 8592, 0);
    // Block 0: one stream step without auto-gain. Block 1: stream with auto-gain, then inject.
    process[8576] = 1;
    process[0] = 10;
    std::uint8_t* second = process.data() + 8592;
    second[8576] = 2;
    second[0] = 10;
    second[16] = 1;
    second[536] = 28;
    sequence::DuplexOutput duplex;
    duplex.mode = sequence::DuplexMode::mono;
    StreamList streams;
    // The frame sizes are 16, 16, 1,073,741,824 and 0 bytes. The first two differ in shape but
    // share one pool.
    streams.streams = {streamOf(infoOf(DataType::bPreScan, 4, 4), 0),
                       streamOf(infoOf(DataType::mPreScan, 16, 1), 1),
                       streamOf(infoOf(DataType::iq, 16384, 16384, 4), 2),
                       streamOf(infoOf(DataType::bPreScan, 0, 4), 3)};
    const auto encoder = [](const std::uint8_t*, int, int, int, CompressionType) {
        return DataBlock();
    };
    auto state = makeFrameState(streams, linearProbe(), process.data(), process.size(), duplex,
                                boost::none, encoder);
    EXPECT_EQ(state->mode, 0) << "a disabled duplex output counts as duplex";
    // The key is the index of the processing block and the value its flag, so a stream step
    // without auto-gain is still listed, as 0.
    EXPECT_EQ(state->autoGain, (std::map<std::uint32_t, std::uint8_t>{{0, 0}, {1, 1}}));
    EXPECT_TRUE(state->inject);
    ASSERT_EQ(state->pools.size(), 1u) << "one pool per size; none for 0 or past 64 MiB";
    EXPECT_EQ(state->pools.begin()->first, 16u);

    duplex.enabled = true;
    process[8576] = 0;
    // The inject step's bytes are still in memory at offset 536, but with a count of 1 they are no
    // longer read.
    second[8576] = 1;
    state = makeFrameState(streams, linearProbe(), process.data(), process.size(), duplex,
                           boost::none, encoder);
    EXPECT_EQ(state->mode, 1);
    EXPECT_FALSE(state->inject);

    // The stream of 1 GiB frames is logged once per description, not on every rebuild.
    std::vector<std::string> warnings;
    const log::Connection logged = log::connect(
        log::Level::warn, [&](const log::Info&, const std::shared_ptr<const std::string>& text) {
            warnings.push_back(*text);
        });
    // The last argument hands over the previous state, from which the new one learns what was
    // already logged. The old state stays owned by the variable until the call returns, so the raw
    // pointer is valid throughout. That first state logged its warning before the listener was
    // connected.
    state = makeFrameState(streams, linearProbe(), nullptr, 0, duplex, boost::none, encoder,
                           state.get());
    state = makeFrameState(streams, linearProbe(), nullptr, 0, duplex, boost::none, encoder,
                           state.get());
    EXPECT_TRUE(warnings.empty());
    StreamList changed = streams;
    // One more line changes the description: 16384 × 16385 × 4 = 1,073,807,360 bytes, so a new
    // warning is due.
    changed.streams[2].outputInfo.size.numberOfLines = 16385;
    state = makeFrameState(changed, linearProbe(), nullptr, 0, duplex, boost::none, encoder,
                           state.get());
    // A selection without the stream and back keeps what was logged.
    StreamList without = changed;
    without.streams.erase(without.streams.begin() + 2);
    state = makeFrameState(without, linearProbe(), nullptr, 0, duplex, boost::none, encoder,
                           state.get());
    state = makeFrameState(changed, linearProbe(), nullptr, 0, duplex, boost::none, encoder,
                           state.get());
    // Exactly one warning: the rebuild without the stream carried the record along, so its return
    // stays quiet.
    EXPECT_EQ(warnings, std::vector<std::string>{"Stream 2 gets no frames: 1073807360 bytes "
                                                 "exceed the limit of 67108864"});

    // The probe is turned into a curved one without a radius being set, which the geometry
    // refuses. rfind with position 0 checks only that the message starts with this text, leaving
    // the reported value open.
    Probe curved = linearProbe();
    curved.geometry.type = probe::Type::curved;
    EXPECT_EQ(qov::test::errorOf([&] {
                  makeFrameState(streams, curved, nullptr, 0, duplex, boost::none, encoder);
              }).rfind("Invalid scanner radius: ", 0),
              0u);
}

} // namespace
} // namespace qov::simulator
