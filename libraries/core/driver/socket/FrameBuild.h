#pragma once

#include "core/comm/RecordHeader.h"
#include "core/driver/Signals.h"
#include "core/image/DataBlock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

struct XXH32_state_s;

namespace qov {
struct FrameTag;
} // namespace qov

namespace qov::comm {

/// Puts the records of the image stream back together into frames, per stream at most two
/// unfinished ones, and hands on each frame whose XXH32 matches its tag. A frame is whole
/// when each of its bytes has arrived once: a repeated record (the network may deliver a
/// datagram twice) is ignored, also after its frame was handed on. Stream thread only.
class FrameBuild {
public:
    /// Frames announced larger than this are dropped unallocated.
    static constexpr std::uint32_t maxFrameSize = 64u << 20;
    /// Records of further streams are dropped.
    static constexpr std::size_t maxStreams = 32;

    struct PendingFrame {
        std::uint32_t id = 0;
        std::shared_ptr<const FrameTag> tag;
        std::uint64_t received = 0;
        /// Null when the slot holds no frame.
        std::unique_ptr<DataBlock> block;
        std::uint64_t time = 0;
        /// The byte ranges [first, second) that have arrived, disjoint and apart; kept
        /// after the block was handed on, to tell a late repeat.
        std::map<std::uint64_t, std::uint64_t> arrived;
        /// XXH32 of the bytes [0, hashed), fed as the arrived bytes from 0 grow, while
        /// they are in the cache: a whole frame's checksum is then ready at its last piece.
        std::shared_ptr<XXH32_state_s> hash;
        std::uint64_t hashed = 0;
    };

    /// Runs a piece of work on the stream thread after what is already waiting there.
    using Later = std::function<void(std::function<void()>)>;

    /// With `later`, the last try of a large unfinished frame pushed out of `previous` is
    /// hashed a step at a time between the records that keep arriving, and a large
    /// stream's next block is readied while none arrives; without it, all is done at once.
    FrameBuild(driver::StreamedImageSignal& images, driver::HeaderSignal& headers,
               Later later = {});

    /// One record: its header, the bytes after it (tag, then data, both complete) and the
    /// steady-clock nanoseconds of its datagram.
    void handleData(const RecordHeader& header, const std::uint8_t* bytes, std::uint64_t time);
    /// Hands the slot's frame on if its checksum matches; otherwise it stays.
    void sendImage(PendingFrame& frame);

    struct Slots {
        PendingFrame current;
        PendingFrame previous;
        /// A large stream's block for its next frame, readied while none arrives.
        std::unique_ptr<DataBlock> spare;
    };

private:
    /// Tries the frame pushed out of `previous` once more, and lets it go.
    void pushOut(Slots& slots);
    /// With `later`, readies a block of `size` bytes for the stream's next large frame.
    void readyNext(Slots& slots, std::uint32_t size);
    void startFrame(const RecordHeader& header, const std::uint8_t* bytes, std::uint64_t time);
    void copyInto(PendingFrame& frame, const RecordHeader& header, const std::uint8_t* data);
    /// The slot of a stream that holds, or held, the frame of this tag record.
    PendingFrame* sameFrame(Slots& slots, const RecordHeader& header, const FrameTag& tag);

    driver::StreamedImageSignal& images;
    driver::HeaderSignal& headers;
    Later later;
    /// Ends the late tries still waiting when this object goes.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
    std::map<std::uint32_t, Slots> streams;
    bool oversizeLogged = false;
    bool streamsLogged = false;
    bool allocationLogged = false;
};

} // namespace qov::comm
