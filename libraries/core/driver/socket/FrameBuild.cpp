#include "core/driver/socket/FrameBuild.h"

#include "core/image/FrameTag.h"
#include "core/log/Log.h"
#include "core/wire/Convert.h"

#include <xxhash.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace qov::comm {

namespace {

/// Adds [begin, end) to the ranges; the number of its bytes that were not in them yet.
std::uint64_t cover(std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t begin,
                    std::uint64_t end) {
    if (begin >= end) {
        return 0;
    }
    auto it = ranges.upper_bound(begin);
    if (it != ranges.begin() && std::prev(it)->second >= begin) {
        --it;
    }
    std::uint64_t known = 0;
    std::uint64_t first = begin;
    std::uint64_t last = end;
    while (it != ranges.end() && it->first <= end) {
        known += std::min(end, it->second) - std::max(begin, it->first);
        first = std::min(first, it->first);
        last = std::max(last, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace(first, last);
    return (end - begin) - known;
}

bool covered(const std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t begin,
             std::uint64_t end) {
    auto it = ranges.upper_bound(begin);
    return it != ranges.begin() && std::prev(it)->second >= end;
}

/// Zeroes the bytes of the frame that have not arrived, so that an incomplete frame reads
/// as it did when its block was filled with zeros before the first piece.
void zeroGaps(FrameBuild::PendingFrame& frame) {
    std::uint8_t* const data = frame.block->data();
    const std::uint64_t size = frame.block->size();
    std::uint64_t from = 0;
    for (const auto& range : frame.arrived) {
        const std::uint64_t to = std::min(range.first, size);
        if (to > from) {
            std::memset(data + from, 0, static_cast<std::size_t>(to - from));
        }
        from = std::max(from, std::min(range.second, size));
    }
    if (size > from) {
        std::memset(data + from, 0, static_cast<std::size_t>(size - from));
    }
}

/// Asks for huge pages under a large frame's block: its first touch by the pieces then
/// faults a few hundred times instead of once per 4 KiB page, which held the stream thread
/// long enough for the socket's buffer to overflow at large frames. Only advice: where
/// the system has none, nothing changes.
void adviseHugePages(DataBlock& block) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (block.size() < 2 * huge) {
        return;
    }
    const auto begin = (reinterpret_cast<std::uintptr_t>(block.data()) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block.data()) + block.size()) & ~(huge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)block;
#endif
}

/// Feeds the hash the bytes that have arrived from 0 on and were not fed yet.
void feedHash(FrameBuild::PendingFrame& frame) {
    if (!frame.hash || frame.arrived.empty() || frame.arrived.begin()->first != 0) {
        return;
    }
    const std::uint64_t end =
        std::min<std::uint64_t>(frame.arrived.begin()->second, frame.block->size());
    if (end > frame.hashed) {
        XXH32_update(frame.hash.get(), frame.block->data() + frame.hashed,
                     static_cast<std::size_t>(end - frame.hashed));
        frame.hashed = end;
    }
}

/// Feeds `hash` the frame's bytes [at, end), reading zeros where no piece arrived, without
/// writing them into the block: a frame whose checksum fails is let go, and writing its
/// gaps would first fault in pages that no piece touched.
void feedWithGaps(XXH32_state_s* hash, const FrameBuild::PendingFrame& frame, std::uint64_t at,
                  std::uint64_t end) {
    static const std::array<std::uint8_t, 64 * 1024> zeros{};
    const std::uint8_t* const data = frame.block->data();
    while (at < end) {
        auto next = frame.arrived.upper_bound(at);
        const bool arrived = next != frame.arrived.begin() && std::prev(next)->second > at;
        const std::uint64_t stop =
            std::min(end, arrived ? std::prev(next)->second
                                  : (next == frame.arrived.end() ? end : next->first));
        if (arrived) {
            XXH32_update(hash, data + at, static_cast<std::size_t>(stop - at));
            at = stop;
            continue;
        }
        for (; at < stop;) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), stop - at));
            XXH32_update(hash, zeros.data(), count);
            at += count;
        }
    }
}

/// The frame's XXH32 with zeros where no piece arrived. The running hash of the bytes that
/// came in order is carried on, on a copy, so that a later piece can still be fed to it.
std::uint32_t checksumOf(FrameBuild::PendingFrame& frame) {
    const std::uint64_t size = frame.block->size();
    if (frame.hash && frame.hashed == size) {
        return XXH32_digest(frame.hash.get());
    }
    const std::unique_ptr<XXH32_state_s, XXH_errorcode (*)(XXH32_state_s*)> copy(
        XXH32_createState(), &XXH32_freeState);
    if (frame.hash && copy) {
        XXH32_copyState(copy.get(), frame.hash.get());
        feedWithGaps(copy.get(), frame, frame.hashed, size);
        return XXH32_digest(copy.get());
    }
    if (copy && XXH32_reset(copy.get(), 0) == XXH_OK) {
        feedWithGaps(copy.get(), frame, 0, size);
        return XXH32_digest(copy.get());
    }
    // No memory for a state: the gaps are written, and the block hashed at once.
    zeroGaps(frame);
    return XXH32(frame.block->data(), static_cast<std::size_t>(size), 0);
}

/// Hands the frame on when `actual` is its tag's checksum, its gaps zeroed; else logs.
void check(FrameBuild::PendingFrame& frame, std::uint32_t actual,
           driver::StreamedImageSignal& images) {
    const std::uint32_t expected = frame.tag ? frame.tag->checksum : 0;
    if (expected != actual) {
        // The running hash stays: a whole frame tried again is not hashed again.
        QOV_LOG(error) << "Image checksums do not match for " << frame.id << ": tag had "
                       << expected << " but data was " << actual;
        return;
    }
    if (frame.received != frame.block->size()) {
        zeroGaps(frame);
    }
    frame.hash.reset();
    driver::StreamedImage image{frame.id, frame.tag, frame.received,
                                std::shared_ptr<DataBlock>(std::move(frame.block)), frame.time};
    images(image);
}

/// The last try of a large unfinished frame, taken out of its slot: its running hash is
/// carried on a step at a time, each step queued behind the records that came meanwhile,
/// so that the socket's buffer is drained while the frame is hashed. Dropped unfinished,
/// with its block, when its reassembly goes.
struct LateTry {
    static constexpr std::uint64_t stepBytes = 128 * 1024;

    void step(const std::shared_ptr<LateTry>& self) {
        if (alive.expired()) {
            return;
        }
        const std::uint64_t size = frame.block->size();
        const std::uint64_t end = std::min(size, at + stepBytes);
        feedWithGaps(frame.hash.get(), frame, at, end);
        at = end;
        if (at < size) {
            later([self] { self->step(self); });
            return;
        }
        frame.hashed = size;
        check(frame, XXH32_digest(frame.hash.get()), images);
        if (frame.block && !slots->spare) {
            // Not handed on: its pages, already given, serve the stream's next frame.
            slots->spare = std::move(frame.block);
        }
    }

    FrameBuild::PendingFrame frame;
    FrameBuild::Slots* slots;
    driver::StreamedImageSignal& images;
    FrameBuild::Later later;
    std::weak_ptr<const bool> alive;
    std::uint64_t at;
};

/// Readies a stream's next block between its frames: touches its pages a step at a time
/// on the stream thread's queue, so that the next frame's pieces are copied into memory
/// the system has already given, not page by fresh page while the socket fills. Stops
/// when the block is taken, or its reassembly goes.
struct PageToucher {
    /// Smaller frames take their pages at no cost worth the spare block.
    static constexpr std::uint32_t leastBytes = 4u << 20;
    static constexpr std::size_t stepBytes = 2u << 20;

    void step(const std::shared_ptr<PageToucher>& self) {
        if (alive.expired() || slots->spare.get() != block) {
            return;
        }
        const std::size_t end = std::min(block->size(), at + stepBytes);
        for (; at < end; at += 4096) {
            slots->spare->data()[at] = 0;
        }
        if (at < block->size()) {
            later([self] { self->step(self); });
        }
    }

    FrameBuild::Slots* slots;
    const DataBlock* block;
    FrameBuild::Later later;
    std::weak_ptr<const bool> alive;
    std::size_t at;
};

} // namespace

FrameBuild::FrameBuild(driver::StreamedImageSignal& images, driver::HeaderSignal& headers,
                       Later later)
    : images(images), headers(headers), later(std::move(later)) {}

void FrameBuild::handleData(const RecordHeader& header, const std::uint8_t* bytes,
                            std::uint64_t time) {
    headers(header);
    if (header.tagLength != 0) {
        startFrame(header, bytes, time);
        return;
    }
    for (auto& entry : streams) {
        for (PendingFrame* frame : {&entry.second.previous, &entry.second.current}) {
            if (frame->block && frame->id == header.frameId) {
                copyInto(*frame, header, bytes);
                if (!frame->block || frame->received == frame->block->size()) {
                    readyNext(entry.second, header.frameSize);
                }
                return;
            }
        }
    }
    // A repeat of a piece of a frame already handed on.
    const std::uint64_t end = std::uint64_t{header.offset} + header.dataLength;
    for (auto& entry : streams) {
        for (const PendingFrame* frame : {&entry.second.previous, &entry.second.current}) {
            if (!frame->block && frame->tag && frame->id == header.frameId &&
                covered(frame->arrived, header.offset, end)) {
                return;
            }
        }
    }
    QOV_LOG(error) << "Cannot match packet to existing frame ID " << header.frameId << " ("
                   << header.offset << ":" << header.dataLength << " of " << header.frameSize
                   << ")";
}

void FrameBuild::startFrame(const RecordHeader& header, const std::uint8_t* bytes,
                            std::uint64_t time) {
    std::shared_ptr<const FrameTag> tag;
    try {
        tag = std::make_shared<const FrameTag>(fromBytes<FrameTag>(bytes, header.tagLength));
    } catch (const std::runtime_error& error) {
        QOV_LOG(error) << "Failed to recreate frame tag: " << error.what();
        return;
    }
    if (header.frameSize > maxFrameSize) {
        if (!oversizeLogged) {
            oversizeLogged = true;
            QOV_LOG(error) << "Dropping frame " << header.frameId << " of " << header.frameSize
                           << " bytes, over the limit of " << maxFrameSize << " bytes";
        }
        return;
    }
    auto found = streams.find(tag->streamId);
    if (found == streams.end()) {
        if (streams.size() >= maxStreams) {
            if (!streamsLogged) {
                streamsLogged = true;
                QOV_LOG(error) << "Dropping frames of stream " << tag->streamId << ": more than "
                               << maxStreams << " streams";
            }
            return;
        }
    }
    // Not zero-filled here: a whole frame's bytes all arrive, and an incomplete frame's
    // gaps are zeroed before its checksum is read (sendImage). Filling a large frame at its
    // first record stalled the stream thread while the rest of the frame's datagrams
    // overflowed the socket's buffer.
    Slots* const known = found != streams.end() ? &found->second : nullptr;
    const bool spare = known && known->spare && known->spare->size() == header.frameSize;
    auto block = spare ? std::move(known->spare) : std::make_unique<DataBlock>(header.frameSize);
    if (block->size() != header.frameSize) {
        if (!allocationLogged) {
            allocationLogged = true;
            QOV_LOG(error) << "Cannot allocate frame " << header.frameId << " of "
                           << header.frameSize << " bytes";
        }
        return;
    }
    if (!spare) {
        adviseHugePages(*block);
    }
    if (known) {
        if (PendingFrame* same = sameFrame(*known, header, *tag)) {
            if (spare) {
                known->spare = std::move(block);
            }
            if (same->block) {
                copyInto(*same, header, bytes + header.tagLength);
            }
            return; // a repeated first record
        }
    }
    Slots& slots = found != streams.end() ? found->second : streams[tag->streamId];
    if (slots.previous.block) {
        pushOut(slots);
    }
    std::swap(slots.previous, slots.current);
    std::shared_ptr<XXH32_state_s> hash(XXH32_createState(), &XXH32_freeState);
    if (hash && XXH32_reset(hash.get(), 0) != XXH_OK) {
        hash.reset();
    }
    slots.current = PendingFrame{
        header.frameId, std::move(tag), 0, std::move(block), time, {}, std::move(hash), 0};
    copyInto(slots.current, header, bytes + header.tagLength);
    if (!slots.current.block || slots.current.received == header.frameSize) {
        readyNext(slots, header.frameSize);
    }
}

void FrameBuild::readyNext(Slots& slots, std::uint32_t size) {
    if (!later || size < PageToucher::leastBytes || (slots.spare && slots.spare->size() == size)) {
        return;
    }
    slots.spare = std::make_unique<DataBlock>(size);
    if (slots.spare->size() != size) {
        slots.spare.reset();
        return;
    }
    adviseHugePages(*slots.spare);
    auto touch =
        std::make_shared<PageToucher>(PageToucher{&slots, slots.spare.get(), later, alive, 0});
    later([touch] { touch->step(touch); });
}

FrameBuild::PendingFrame* FrameBuild::sameFrame(Slots& slots, const RecordHeader& header,
                                                const FrameTag& tag) {
    for (PendingFrame* frame : {&slots.current, &slots.previous}) {
        // The tag must match too: the scanner may start its frame ids afresh.
        if (frame->tag && frame->id == header.frameId && frame->tag->checksum == tag.checksum &&
            (!frame->block || frame->block->size() == header.frameSize)) {
            return frame;
        }
    }
    return nullptr;
}

void FrameBuild::copyInto(PendingFrame& frame, const RecordHeader& header,
                          const std::uint8_t* data) {
    const std::uint64_t end = std::uint64_t{header.offset} + header.dataLength;
    std::uint64_t fresh = 0;
    if (end <= frame.block->size()) {
        // A repeated piece brings no new bytes: it neither counts nor completes the frame.
        fresh = cover(frame.arrived, header.offset, end);
        if (fresh != 0) {
            std::memcpy(frame.block->data() + header.offset, data, header.dataLength);
            frame.received += fresh;
            feedHash(frame);
        }
    }
    if ((fresh != 0 || frame.block->size() == 0) && frame.received == frame.block->size()) {
        sendImage(frame);
    }
}

void FrameBuild::sendImage(PendingFrame& frame) {
    if (frame.block) {
        check(frame, checksumOf(frame), images);
    }
}

void FrameBuild::pushOut(Slots& slots) {
    PendingFrame& frame = slots.previous;
    if (!later || !frame.block || !frame.hash || frame.received == frame.block->size() ||
        frame.block->size() - frame.hashed <= LateTry::stepBytes) {
        sendImage(frame);
        return;
    }
    auto attempt =
        std::make_shared<LateTry>(LateTry{std::move(frame), &slots, images, later, alive, 0});
    attempt->at = attempt->frame.hashed;
    later([attempt] { attempt->step(attempt); });
}

} // namespace qov::comm
