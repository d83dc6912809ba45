/*
 * Turns a frame state and a counter into simulated frames. makeFrameState condenses the published
 * streams and the processing table into a state with one buffer pool per frame size. makeFrame
 * then finds the pool, paints a synthetic pattern, lays a recorded frame over it if given,
 * compresses where the stream asks for it and builds the tag last, so that the checksum covers the
 * finished bytes. The slot and period helpers decide which streams a timer serves and how often,
 * and the timing helpers encode records and bound their log. Nothing is kept here between calls: a
 * rebuild learns of earlier refusals only through the previous state.
 */
#include "core/simulator/Frames.h"

#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/log/Log.h"
#include "core/probe/Probe.h"
#include "core/sequence/Depth.h"
#include "core/sequence/SequenceInfo.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qov::simulator {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::size_t processBlockSize = 8592;
constexpr std::size_t processEntrySize = 536;
// The entries end exactly where the count byte sits: 16 * 536 = 8576. A 17th entry would start on
// the count itself.
constexpr std::size_t processCountOffset = 8576;
constexpr std::size_t processParameterOffset = 16;
constexpr std::size_t maxProcessEntries = 16;
// In microseconds, so 20 frames per second.
constexpr std::int64_t defaultPeriod = 50'000;
constexpr int barPeriod = 50;

/// The scrolling bars: even rows alternate `high` and `low` every 25 samples, odd rows are 0.
struct Bars {
    std::size_t width;
    std::int64_t high;
    std::int64_t low;
};

// Each type that slotOf assigns to a timer must have a pattern here or be handled by fillBands;
// for a type with neither and no ellipse, fillFrame leaves the buffer untouched.
boost::optional<Bars> barsOf(DataType type) {
    switch (type) {
    case DataType::bPreScan:
    case DataType::needlePreScan:
    case DataType::mPreScan:
    case DataType::pwSpectrum:
    case DataType::vibroElastographyImage:
    case DataType::elementPreScan:
        return Bars{1, 255, 0};
    case DataType::bPostScan:
        return Bars{4, 0xffffffff, 0};
    case DataType::rf:
    case DataType::i:
    case DataType::q:
        return Bars{2, 32767, -32768};
    case DataType::iq:
        return Bars{4, 2147483647, -2147483648LL};
    default:
        return boost::none;
    }
}

/// One sample of `width` bytes in host order, from the value's low bytes.
void putSample(std::uint8_t* at, std::size_t width, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    switch (width) {
    case 1: {
        const auto v = static_cast<std::uint8_t>(bits);
        std::memcpy(at, &v, 1);
        break;
    }
    case 2: {
        const auto v = static_cast<std::uint16_t>(bits);
        std::memcpy(at, &v, 2);
        break;
    }
    // Any width other than 1 or 2 writes four bytes, so the buffer must have room for them.
    default: {
        const auto v = static_cast<std::uint32_t>(bits);
        std::memcpy(at, &v, 4);
        break;
    }
    }
}

void fillBars(const Bars& bars, std::uint32_t samples, std::uint32_t lines, std::int32_t counter,
              std::uint8_t* data, std::size_t size) {
    const std::uint64_t rowBytes = std::uint64_t{samples} * bars.width;
    if (rowBytes == 0)
        return;
    // One even row, built once and copied: the pattern shifted right by s samples.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    // The scroll wraps at the row length when a row is shorter than one bar period. Since empty
    // rows have returned above, m is at least 1 and the modulo is defined.
    const std::uint32_t m = std::min<std::uint32_t>(samples, barPeriod);
    const std::uint32_t s = static_cast<std::uint32_t>(counter) % m;
    for (std::uint32_t i = 0; i < samples; ++i) {
        // Samples left of the shift continue the tail of the previous period, which keeps the
        // subtraction from wrapping below zero. With 200 samples and counter 53, s is 3: samples 0
        // to 2 get phases 47 to 49 (low), samples 3 to 27 get 0 to 24 (high), and sample 28 turns
        // low again.
        const std::uint32_t phase = i < s ? barPeriod - s + i : (i - s) % barPeriod;
        putSample(row.data() + std::size_t{i} * bars.width, bars.width,
                  phase < barPeriod / 2 ? bars.high : bars.low);
    }
    for (std::uint64_t r = 0; r < lines; ++r) {
        const std::uint64_t start = r * rowBytes;
        if (start >= size)
            break;
        // Clips the last row when the buffer ends inside it.
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(rowBytes, size - start));
        if (r % 2 == 0)
            std::memcpy(data + start, row.data(), length);
        else
            std::memset(data + start, 0, length);
    }
}

/// Colour and strain: a frame of 127 with three bands of a value that changes per frame.
void fillBands(std::uint64_t rowBytes, std::uint32_t lines, std::int32_t counter,
               std::uint8_t* data, std::size_t size) {
    std::memset(data, 0x7f, size);
    // Climbs by 4 per frame and repeats after 32: counter 0 gives 127, which is the background
    // value, so the bands vanish; counter 31 gives 251, and counter 32 gives 127 again. The 64-bit
    // product keeps large counters from overflowing.
    const auto value = static_cast<std::uint8_t>((4 * std::int64_t{counter}) % 128 + 127);
    const auto fill = [&](std::uint64_t row, std::uint64_t offset, std::uint64_t length) {
        const std::uint64_t start = row * rowBytes + offset;
        if (start < size)
            std::memset(data + start, value,
                        static_cast<std::size_t>(std::min<std::uint64_t>(length, size - start)));
    };
    // Also guards the unsigned lines - 2 below, which would wrap for a single line.
    if (lines > 2) {
        fill(0, 0, rowBytes);
        fill(1, 0, rowBytes);
    }
    // The middle third of the rows, and in each the middle third of its bytes: 128 lines fill rows
    // 42 to 84.
    for (std::uint32_t r = lines / 3; r < (2 * std::uint64_t{lines}) / 3; ++r)
        fill(r, rowBytes / 3, rowBytes / 3);
    if (lines > 2) {
        fill(lines - 2, 0, rowBytes);
        fill(lines - 1, 0, rowBytes);
    }
}

/// 0 inside the ellipse, 255 outside; the shape turns 5° per frame.
void fillEllipse(const FrameState& state, const ImageInfo& info, std::int32_t counter,
                 std::uint8_t* data, std::size_t size) {
    // Both optionals are dereferenced unchecked; fillFrame calls this only when the ellipse and
    // the geometry are set.
    const geometry::Ellipse& ellipse = *state.ellipse;
    const double cx = ellipse.centreX.valueIn(UnitType::mm);
    const double cy = ellipse.centreY.valueIn(UnitType::mm);
    const double ra = ellipse.semiAxisA.valueIn(UnitType::mm);
    const double rb = ellipse.semiAxisB.valueIn(UnitType::mm);
    // Reducing the counter first keeps the angle within one turn: counter 18 gives 90°, and
    // counter 72 is back at 0.
    const double theta = static_cast<double>(counter % 72) * 2.0 * pi / 72.0;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const probe::ScannerGeometry& geometry = *state.geometry;
    // Depth is linear in the sample index: µm per byte step, and everything in mm below.
    const double step = sequence::samplesToDepth(1.0, info.samplingRate, info.vsound) / 1000.0;
    const std::uint64_t rowBytes = std::uint64_t{info.size.samplesPerLine} * info.size.sampleSize;
    for (std::uint32_t j = 0; j < info.size.numberOfLines; ++j) {
        const std::uint64_t start = std::uint64_t{j} * rowBytes;
        if (start >= size)
            break;
        const std::uint64_t end = std::min<std::uint64_t>(start + rowBytes, size);
        const double element = info.interpolateRxElement(j);
        const double a = info.interpolateAngle(j) * pi / 180.0 + geometry.elementAngle(element);
        const auto [ex, ey] = geometry.elementPosition(element);
        // dx and dy are affine in the depth: (x0 + k·sx) − cx and (y0 + k·sy) − cy.
        const double dx0 = ex / 1000.0 - cx;
        const double dy0 = (ey - geometry.originOffset()) / 1000.0 - cy;
        const double sx = step * std::sin(a);
        const double sy = step * std::cos(a);
        // Offsets from the centre are rotated onto the ellipse's axes and divided by the
        // semi-axes, so the outline becomes the unit circle. Start value and increment are worked
        // out once per line, which leaves the inner loop without trigonometry. The sign of v does
        // not matter because it is squared.
        const double u0 = (cosT * dx0 + sinT * dy0) / ra;
        const double v0 = (sinT * dx0 - cosT * dy0) / rb;
        const double du = (cosT * sx + sinT * sy) / ra;
        const double dv = (sinT * sx - cosT * sy) / rb;
        std::uint8_t* row = data + start;
        for (std::uint64_t k = 0; k < end - start; ++k) {
            const double u = u0 + static_cast<double>(k) * du;
            const double v = v0 + static_cast<double>(k) * dv;
            // A point exactly on the outline counts as outside.
            row[k] = u * u + v * v < 1.0 ? 0 : 255;
        }
    }
}

} // namespace

boost::optional<int> slotOf(DataType type) {
    switch (type) {
    case DataType::bPreScan:
    case DataType::needlePreScan:
    case DataType::colorPreScan:
    case DataType::strainPreScan:
    case DataType::elementPreScan:
        return 0;
    case DataType::mPreScan:
    case DataType::pwSpectrum:
        return 1;
    default:
        return boost::none;
    }
}

std::uint64_t frameSize(const ImageInfo& info) {
    // The first factor is widened so that the multiplication is done in 64 bits; makeFrameState
    // compares the result with the limit before allocating.
    return std::uint64_t{info.size.samplesPerLine} * info.size.numberOfLines * info.size.sampleSize;
}

std::int64_t tickPeriod(int slot, const ImageInfo& info) {
    if (slot != 1 || !info.spectral)
        return defaultPeriod;
    // The sweep timer waits as long as the frame's lines take: 100 lines with an lrp of 200 give
    // 20,000 µs. A slot 1 stream without spectral data took the default above.
    const std::int64_t period = std::int64_t{info.size.numberOfLines} * info.spectral->lrp;
    // A zero period would spin the worker on one expiry.
    return period > 0 ? period : defaultPeriod;
}

// Mode 0, which makeFrameState also sets when the duplex output is disabled, runs both slots.
// Modes 1 and 2 each run a single slot, and an unknown mode runs none.
bool slotRuns(std::int32_t mode, int slot) {
    switch (mode) {
    case 0:
        return true;
    case 1:
        return slot == 1;
    case 2:
        return slot == 0;
    default:
        return false;
    }
}

std::shared_ptr<const FrameState>
makeFrameState(const StreamList& streams, const Probe& probe, const std::uint8_t* process,
               std::uint64_t processSize, const sequence::DuplexOutput& duplex,
               const boost::optional<geometry::Ellipse>& ellipse,
               const FrameGenerator::Encoder& encoder, const FrameState* previous) {
    auto state = std::make_shared<FrameState>();
    // Carries the refusals over, so that a rebuild with the same oversized description stays
    // silent.
    if (previous) {
        state->oversize = previous->oversize;
    }
    state->encoder = encoder;
    state->mode = duplex.enabled ? static_cast<std::int32_t>(duplex.mode) : 0;
    state->streams = streams;
    state->geometry.emplace(probe);
    state->ellipse = ellipse;
    // A null table counts as empty, and a trailing partial block is ignored by the division.
    const std::uint64_t blocks = process ? processSize / processBlockSize : 0;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint8_t* block = process + b * processBlockSize;
        // The count comes from table memory, so it is clamped; a larger value would read past the
        // entries into the count and the next block.
        const std::size_t count =
            std::min<std::size_t>(block[processCountOffset], maxProcessEntries);
        for (std::size_t e = 0; e < count; ++e) {
            const std::uint8_t* entry = block + e * processEntrySize;
            // The block number is the key under which makeTag later looks up the stream id. If a
            // block holds several stream steps, the last one wins.
            if (entry[0] == static_cast<std::uint8_t>(sequence::ProcessType::stream))
                state->autoGain[static_cast<std::uint32_t>(b)] = entry[processParameterOffset];
            else if (entry[0] == static_cast<std::uint8_t>(sequence::ProcessType::inject))
                state->inject = true;
        }
    }
    for (const StreamInfo& stream : streams.streams) {
        const std::uint64_t size = frameSize(stream.outputInfo);
        if (size > maxFrameSize) {
            // Logged again only when the stream's description differs from the one refused last.
            const auto logged = state->oversize.find(stream.streamId);
            if (logged == state->oversize.end() || !(logged->second == stream.outputInfo)) {
                QOV_LOG(warn) << "Stream " << stream.streamId << " gets no frames: " << size
                              << " bytes exceed the limit of " << maxFrameSize;
                state->oversize[stream.streamId] = stream.outputInfo;
            }
            continue;
        }
        // Streams with equal frame sizes share a pool. A size of 0 gets none, which makes
        // makeFrame return an empty frame.
        if (size > 0 && !state->pools.count(size))
            state->pools.emplace(size, std::make_shared<Pool>(static_cast<std::size_t>(size)));
    }
    return state;
}

void fillFrame(const FrameState& state, const ImageInfo& info, std::int32_t counter,
               std::uint8_t* data, std::size_t size) {
    // The order sets the priority: colour and strain frames keep their bands even when an ellipse
    // is set, while for other types the ellipse replaces the bars.
    if (info.type == DataType::colorPreScan || info.type == DataType::strainPreScan) {
        fillBands(std::uint64_t{info.size.samplesPerLine} * info.size.sampleSize,
                  info.size.numberOfLines, counter, data, size);
    } else if (state.ellipse && state.geometry) {
        fillEllipse(state, info, counter, data, size);
    } else if (const auto bars = barsOf(info.type)) {
        fillBars(*bars, info.size.samplesPerLine, info.size.numberOfLines, counter, data, size);
    }
}

void overlayFrame(const Image& recorded, const ImageInfo& info, std::uint8_t* data,
                  std::size_t size) {
    const ImageInfo& own = recorded.info();
    const std::uint64_t rowBytes = std::uint64_t{info.size.samplesPerLine} * info.size.sampleSize;
    const std::uint64_t recordedRow = std::uint64_t{own.size.samplesPerLine} * own.size.sampleSize;
    const std::uint64_t rows = std::min(info.size.numberOfLines, own.size.numberOfLines);
    // Rows are matched by index, not by byte position, because the two strides may differ. With
    // 200 bytes per row here and 150 in the recording, row 2 is copied from offset 300 to offset
    // 400, and its last 50 bytes keep the synthetic fill.
    const std::uint64_t width = std::min(rowBytes, recordedRow);
    const std::uint8_t* source = recorded.data();
    const std::uint64_t sourceSize = recorded.size();
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint64_t from = r * recordedRow;
        const std::uint64_t to = r * rowBytes;
        if (from >= sourceSize || to >= size)
            break;
        // Bounded by what remains in both buffers, as either may be shorter than its description
        // says.
        const std::uint64_t length = std::min({width, sourceSize - from, size - to});
        std::memcpy(data + to, source + from, static_cast<std::size_t>(length));
    }
}

std::shared_ptr<FrameTag> makeTag(const FrameState& state, const StreamInfo& stream,
                                  std::int32_t counter, const DataBlock& data,
                                  std::uint64_t timeNs) {
    auto tag = std::make_shared<FrameTag>();
    const ImageInfo& info = stream.outputInfo;
    const double lines = info.size.numberOfLines;
    const double samples = info.size.samplesPerLine;
    tag->streamId = stream.streamId;
    tag->timestamp = timeNs;
    tag->checksum = XXH32(data.data(), data.size(), 0);
    if (info.type == DataType::bPreScan) {
        // Runs from 40 to 89 and then starts over.
        tag->heartRate = 40.0 + counter % 50;
    } else if (info.type == DataType::needlePreScan) {
        tag->needle =
            NeedlePos{{lines / 3.0, samples / 3.0}, {2.0 * lines / 3.0, 2.0 * samples / 3.0}};
    } else if (info.type == DataType::pwSpectrum && info.spectral) {
        // Sample pairs per line; a prp of 0 yields no audio instead of a division by zero.
        const std::uint64_t perLine =
            info.spectral->prp == 0 ? 0 : info.spectral->lrp / info.spectral->prp;
        const std::uint64_t count = info.size.numberOfLines * perLine;
        tag->audio.reserve(static_cast<std::size_t>(2 * count));
        // Numbering the pairs on from the earlier frames keeps the tone continuous across frame
        // borders: at 256 pairs per frame, frame 3 starts at 768. This holds as long as the
        // stream's pair count does not change.
        const double first = static_cast<double>(count) * counter;
        for (std::uint64_t i = 0; i < count; ++i) {
            const double v = first + static_cast<double>(i);
            tag->audio.push_back(
                static_cast<std::int16_t>(std::trunc(std::sin(v * pi / 10.0) * 32767.0)));
            // The tone repeats every 20 pairs, so an offset of 5 puts the second value of a pair a
            // quarter period ahead of the first.
            tag->audio.push_back(
                static_cast<std::int16_t>(std::trunc(std::sin((v + 5.0) * pi / 10.0) * 32767.0)));
        }
    }
    const auto autoGain = state.autoGain.find(stream.streamId);
    if (autoGain != state.autoGain.end() && autoGain->second != 0) {
        tag->gridRows = 3;
        tag->gridColumns = 10;
        tag->gridValues.assign(30, 0);
        const double depth = sequence::samplesToDepth(samples, info.samplingRate, 1540.0);
        for (int j = 0; j < 10; ++j) {
            // The gain follows three quarters of a sine period, starting at its peak: 40 for j =
            // 0, close to 0 at j = 7, and rising again to about 11 at j = 9.
            const double c = std::sin((j * 1.5 / 10.0 + 0.5) * pi);
            const double gain = 20.0 * c + 20.0;
            // Each point lies in the middle of its tenth of the depth: for 100 mm these are 5, 15
            // and so on up to 95.
            tag->tgc.push_back(sequence::TGCInfo{gain, depth * 0.001 * (j + 0.5) / 10.0});
            // Stored row by row, ten columns each. The row term adds 10, about 1.5 or 5 to the
            // gain, so column 0 starts with 50 and 41; the sum stays between 1 and 50 and fits a
            // byte.
            for (int r = 0; r < 3; ++r)
                tag->gridValues[static_cast<std::size_t>(j + 10 * r)] = static_cast<std::uint8_t>(
                    std::trunc(gain + 5.0 * std::sin((r * 1.5 / 2.0 + 0.5) * pi) + 5.0));
        }
    }
    return tag;
}

Frame makeFrame(const FrameState& state, const StreamInfo& stream, std::int32_t counter,
                const std::shared_ptr<const Image>& recorded, std::uint64_t timeNs) {
    const ImageInfo& info = stream.outputInfo;
    // The pool must be looked up with the same size function that created it, or no frame is
    // found.
    const auto pool = state.pools.find(frameSize(info));
    if (pool == state.pools.end())
        return {};
    auto block = std::make_shared<DataBlock>(pool->second);
    if (block->size() == 0)
        return {};
    fillFrame(state, info, counter, block->data(), block->size());
    // The overlay depends only on the recorded frame passed in; the state's inject flag is not
    // consulted here, so the caller has to apply it.
    if (recorded)
        overlayFrame(*recorded, info, block->data(), block->size());
    if (info.compression != CompressionType::none) {
        // The encoder reads the raw block before the assignment releases it. From here on the
        // block's size is the compressed one.
        block = std::make_shared<DataBlock>(
            state.encoder(block->data(), static_cast<int>(info.size.samplesPerLine),
                          static_cast<int>(info.size.numberOfLines), 90, info.compression));
    }
    std::shared_ptr<const FrameTag> tag = makeTag(state, stream, counter, *block, timeNs);
    return Frame{std::move(block), std::move(tag)};
}

void appendTimingLog(std::vector<std::uint8_t>& log, const std::uint8_t* bytes, std::size_t length,
                     std::size_t limit) {
    // The bytes must not point into the log itself, since erasing and inserting move its storage.
    const std::size_t total = log.size() + length;
    if (total > limit) {
        // Counted from the block's start, where readers look for records, not from the
        // end of the last write, which may end inside a record.
        const std::size_t target = limit / 4 * 3;
        // Rounded up to whole records, so the new front is again a record start. With a limit of
        // 4000 and a total of 4050, the target is 3000 and 1080 bytes go, leaving 2970.
        std::size_t drop =
            (total - target + timingRecordSize - 1) / timingRecordSize * timingRecordSize;
        // Rounding up must not drop more whole records than there are; an unfinished record at the
        // end is kept for the next write to complete.
        drop = std::min(drop, total / timingRecordSize * timingRecordSize);
        // When the old log is shorter than the drop, the rest is skipped at the front of the new
        // bytes. A log of 40 bytes, a write of 4000 and a limit of 2000 drop 2560: the whole log
        // and the first 2520 new bytes.
        const std::size_t fromLog = std::min(drop, log.size());
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(fromLog));
        bytes += drop - fromLog;
        length -= drop - fromLog;
    }
    log.insert(log.end(), bytes, bytes + length);
}

std::array<std::uint8_t, timingRecordSize> timingRecord(std::chrono::steady_clock::time_point time,
                                                        bool start, std::uint32_t phase,
                                                        std::int32_t counter, std::uint32_t size) {
    // Zero-initialised, so the bytes that no field below covers read as 0.
    std::array<std::uint8_t, timingRecordSize> record{};
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Only the part within the second: 12.000000005 s is stored as 5 here and 12 in the seconds
    // field.
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    const auto whole = static_cast<std::uint32_t>(seconds.count());
    // Writes the lowest byte first whatever the host's byte order. The width of a field is the
    // size of the argument's type, so changing a type changes the record layout.
    const auto put = [&record](std::size_t offset, auto value) {
        for (std::size_t i = 0; i < sizeof(value); ++i)
            record[offset + i] =
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    };
    put(0, nanoseconds);
    put(8, whole);
    record[16] = 4;
    record[17] = start ? 1 : 0;
    put(20, phase);
    put(24, static_cast<std::uint32_t>(counter));
    put(28, size);
    return record;
}

} // namespace qov::simulator
