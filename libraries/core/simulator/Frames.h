#pragma once

// Frame production of the simulated scanner as plain functions of (frame state, stream,
// frame counter): the synthetic fill, the recorded-frame overlay, compression and the tag.
// The timers only decide when they run.

#include "core/simulator/FrameState.h"

#include <boost/optional/optional.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qov {
class Image;
struct FrameTag;
struct Probe;
} // namespace qov

namespace qov::sequence {
struct DuplexOutput;
} // namespace qov::sequence

namespace qov::simulator {

using FrameState = FrameGenerator::FrameState;

/// Frames larger than this are never produced.
constexpr std::uint64_t maxFrameSize = 64ull * 1024 * 1024;
/// Bytes of one record of the timing log (memory "timing log data").
constexpr std::size_t timingRecordSize = 40;

/// 0 for the frame timer, 1 for the sweep timer; none for a type that gets no frames.
boost::optional<int> slotOf(DataType type);
/// Samples per line × lines × sample size, without wrapping.
std::uint64_t frameSize(const ImageInfo& info);
/// Microseconds from one tick of the slot to its next.
std::int64_t tickPeriod(int slot, const ImageInfo& info);

/// A frame state for the published streams. `process` holds the processing table's blocks.
/// A stream whose frames would pass `maxFrameSize` is logged, unless `previous` (the state
/// it replaces) already refused that description. Throws std::runtime_error for a probe
/// without a valid geometry.
std::shared_ptr<const FrameState>
makeFrameState(const StreamList& streams, const Probe& probe, const std::uint8_t* process,
               std::uint64_t processSize, const sequence::DuplexOutput& duplex,
               const boost::optional<geometry::Ellipse>& ellipse,
               const FrameGenerator::Encoder& encoder, const FrameState* previous = nullptr);

/// Whether the duplex mode lets the slot produce frames.
bool slotRuns(std::int32_t mode, int slot);

/// Writes the synthetic content of frame `counter` into `data` (`size` bytes), never past it.
/// Throws for an ellipse whose lengths do not convert to millimetres.
void fillFrame(const FrameState& state, const ImageInfo& info, std::int32_t counter,
               std::uint8_t* data, std::size_t size);
/// Copies the recorded frame over the top-left corner of `data`.
void overlayFrame(const Image& recorded, const ImageInfo& info, std::uint8_t* data,
                  std::size_t size);
/// The tag of a finished frame, checksum over `data`.
std::shared_ptr<FrameTag> makeTag(const FrameState& state, const StreamInfo& stream,
                                  std::int32_t counter, const DataBlock& data,
                                  std::uint64_t timeNs);

struct Frame {
    std::shared_ptr<DataBlock> data;
    std::shared_ptr<const FrameTag> tag;
};

/// Fill, overlay, compression and tag of one frame; a null block when the stream's frame
/// size has no pool (0 bytes or past the limit).
Frame makeFrame(const FrameState& state, const StreamInfo& stream, std::int32_t counter,
                const std::shared_ptr<const Image>& recorded, std::uint64_t timeNs);

/// Appends to the timing log `log`, whose records start at every multiple of
/// `timingRecordSize` bytes, whatever the sizes of the writes that fill it. Past `limit`
/// bytes whole records are dropped from the front, down to three quarters of the limit at
/// once, so that the log is not moved on every frame.
void appendTimingLog(std::vector<std::uint8_t>& log, const std::uint8_t* bytes, std::size_t length,
                     std::size_t limit);

std::array<std::uint8_t, timingRecordSize> timingRecord(std::chrono::steady_clock::time_point time,
                                                        bool start, std::uint32_t phase,
                                                        std::int32_t counter, std::uint32_t size);

} // namespace qov::simulator
